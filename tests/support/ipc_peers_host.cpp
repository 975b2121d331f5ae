// Host test endpoints: sockets in private temporary folders.
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "support/ipc_peers.h"

namespace tsy::test {

std::string FreshEndpoint() {
  char folder[] = "/tmp/tsy-ipc-XXXXXX";
  if (!::mkdtemp(folder)) return std::string();
  return std::string(folder) + "/service.sock";
}

void SetEnvironment(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

namespace {

// A socket listening at `endpoint` with `backlog`, its address in `addr`; -1 when
// it cannot be made.
int ListenAt(const std::string& endpoint, int backlog, sockaddr_un& addr) {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  if (endpoint.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, endpoint.c_str(), endpoint.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

struct SilentPeer::Impl {
  std::string path;
  int listener = -1;
  std::thread acceptor;
  std::mutex mu;
  std::vector<int> clients;
};

SilentPeer::SilentPeer(const std::string& endpoint) : impl_(std::make_unique<Impl>()) {
  impl_->path = endpoint;
  sockaddr_un addr;
  int fd = ListenAt(endpoint, 8, addr);
  if (fd < 0) return;
  impl_->listener = fd;
  impl_->acceptor = std::thread([this, fd] {
    for (;;) {
      int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // the listener was shut down
      }
      int small = 4096;
      ::setsockopt(client, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
      {
        std::lock_guard<std::mutex> lock(impl_->mu);
        impl_->clients.push_back(client);
      }
      connections.Add();
    }
  });
}

SilentPeer::~SilentPeer() {
  if (impl_->listener >= 0) {
    ::shutdown(impl_->listener, SHUT_RDWR);  // wakes the blocked accept
    impl_->acceptor.join();
    ::close(impl_->listener);
    ::unlink(impl_->path.c_str());
  }
  for (int fd : impl_->clients) ::close(fd);
}

bool SilentPeer::listening() const { return impl_->listener >= 0; }

bool SilentPeer::WaitForUnread() {
  int fd = -1;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    if (!impl_->clients.empty()) fd = impl_->clients.back();
  }
  pollfd readable{fd, POLLIN, 0};
  return fd >= 0 && ::poll(&readable, 1, 20000) == 1;
}

struct UnansweringPeer::Impl {
  std::string path;
  int listener = -1;
  std::vector<int> queued;  // our own connections, never accepted
  bool full = false;
};

UnansweringPeer::UnansweringPeer(const std::string& endpoint) : impl_(std::make_unique<Impl>()) {
  impl_->path = endpoint;
  sockaddr_un addr;
  int fd = ListenAt(endpoint, 0, addr);
  if (fd < 0) return;
  impl_->listener = fd;
  // Queue connections until one finds the backlog full (a blocking connect would now wait).
  for (int i = 0; i < 64 && !impl_->full; ++i) {
    int queued = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (queued < 0) return;
    if (::connect(queued, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      impl_->queued.push_back(queued);
      continue;
    }
    impl_->full = errno == EAGAIN;
    ::close(queued);
    if (!impl_->full) return;
  }
}

UnansweringPeer::~UnansweringPeer() { Release(); }

bool UnansweringPeer::full() const { return impl_->full; }

void UnansweringPeer::Release() {
  if (impl_->listener >= 0) {
    ::close(impl_->listener);
    ::unlink(impl_->path.c_str());
    impl_->listener = -1;
  }
  for (int fd : impl_->queued) ::close(fd);
  impl_->queued.clear();
  impl_->full = false;
}

}  // namespace tsy::test
