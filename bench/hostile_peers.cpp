#include "hostile_peers.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace tsy::bench::hostile {

namespace {

bool Address(const std::string& path, sockaddr_un* addr) {
  *addr = sockaddr_un{};
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

int Listen(const std::string& path, int backlog) {
  sockaddr_un addr;
  if (!Address(path, &addr)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

NeverAccepts::NeverAccepts(const std::string& endpoint) : path_(endpoint) {
  listener_ = Listen(endpoint, 1);
  if (listener_ < 0) return;
  sockaddr_un addr;
  Address(endpoint, &addr);
  // Non-blocking connects until the kernel refuses one: the backlog is full.
  for (int i = 0; i < 16; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) break;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      break;
    }
    fillers_.push_back(fd);
  }
}

NeverAccepts::~NeverAccepts() {
  for (int fd : fillers_) ::close(fd);
  if (listener_ >= 0) {
    ::close(listener_);
    ::unlink(path_.c_str());
  }
}

struct NeverReads::Impl {
  std::string path;
  int listener = -1;
  std::thread acceptor;
  mutable std::mutex mu;
  std::vector<int> clients;
};

NeverReads::NeverReads(const std::string& endpoint) : impl_(std::make_unique<Impl>()) {
  impl_->path = endpoint;
  impl_->listener = Listen(endpoint, 8);
  if (impl_->listener < 0) return;
  impl_->acceptor = std::thread([impl = impl_.get()] {
    for (;;) {
      int client = ::accept4(impl->listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // shut down
      }
      int small = 4096;
      ::setsockopt(client, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
      std::lock_guard<std::mutex> lock(impl->mu);
      impl->clients.push_back(client);
    }
  });
}

NeverReads::~NeverReads() {
  if (impl_->listener >= 0) {
    ::shutdown(impl_->listener, SHUT_RDWR);  // wakes the blocked accept
    impl_->acceptor.join();
    ::close(impl_->listener);
    ::unlink(impl_->path.c_str());
  }
  for (int fd : impl_->clients) ::close(fd);
}

bool NeverReads::listening() const { return impl_->listener >= 0; }

int NeverReads::accepted() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return static_cast<int>(impl_->clients.size());
}

long NeverReads::unread() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  long total = 0;
  for (int fd : impl_->clients) {
    int queued = 0;
    if (::ioctl(fd, SIOCINQ, &queued) == 0) total += queued;
  }
  return total;
}

}  // namespace tsy::bench::hostile
