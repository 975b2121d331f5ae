// Host stream: a connected Unix domain socket, and the client's connect with its peer checks.
#include "ipcmessage/stream_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/tick.h"
#include "platform/trust_host.h"

namespace tsy::ipc {

namespace {

// A blocked write re-reads the tick count this often, so a moved test clock is seen.
constexpr uint32_t kWriteSliceMs = 50;
// A connect still in progress after this long counts as a failed attempt, so a stop
// never waits long for the link thread.
constexpr int kConnectWaitMs = 300;

class SocketStream final : public Stream {
 public:
  explicit SocketStream(int fd) : fd_(fd) {}
  ~SocketStream() override { ::close(fd_); }

  bool ReadExact(void* buf, size_t n) override { return ReadExactBySome(buf, n); }

  size_t ReadSome(void* buf, size_t n) override {
    for (;;) {
      const ssize_t got = ::recv(fd_, buf, n, 0);
      if (got < 0 && errno == EINTR) continue;
      return got > 0 ? static_cast<size_t>(got) : 0;
    }
  }

  bool WriteAll(const void* buf, size_t n, uint32_t limitMs) override {
    const uint32_t start = platform::TickCount();
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
      // MSG_NOSIGNAL: a service that went away must not kill the client with SIGPIPE.
      // MSG_DONTWAIT: a full socket is waited for below, within the limit, while the
      // reader's recv on the same socket keeps blocking.
      ssize_t put = ::send(fd_, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (put > 0) {
        p += put;
        n -= static_cast<size_t>(put);
        continue;
      }
      if (put < 0 && errno == EINTR) continue;
      if (put == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
      const uint32_t spent = platform::TickCount() - start;
      if (spent > limitMs) return false;
      pollfd ready{fd_, POLLOUT, 0};
      ::poll(&ready, 1, static_cast<int>(std::min<uint64_t>(uint64_t{limitMs} - spent + 1, kWriteSliceMs)));
    }
    return true;
  }

  void Shutdown() override { ::shutdown(fd_, SHUT_RDWR); }

 private:
  int fd_;
};

// The socket's folder decides who could have put the socket there: as sshd's
// StrictModes, it must belong to root or to us and be writable by no one else.
bool FolderIsTrusted(const std::string& endpoint, std::string& why) {
  std::string::size_type slash = endpoint.rfind('/');
  std::string folder = slash == std::string::npos ? "." : endpoint.substr(0, slash == 0 ? 1 : slash);
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) {
    why = "socket folder missing: " + folder;
    return false;
  }
  if (!platform::IsTrusted(st)) {
    why = "socket folder not trusted: " + folder;
    return false;
  }
  return true;
}

// Connects without blocking: a service that listens but does not accept (its
// backlog full) fails the attempt at once (EAGAIN) rather than holding the link
// thread, and one still in progress gets kConnectWaitMs. The socket then blocks
// again, as the reader's recv expects.
bool ConnectWithin(int fd, const sockaddr_un& addr, std::string& why) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    why = std::string("fcntl: ") + std::strerror(errno);
    return false;
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) {
      why = std::string("connect: ") + std::strerror(errno);
      return false;
    }
    pollfd ready{fd, POLLOUT, 0};
    int woke;
    do woke = ::poll(&ready, 1, kConnectWaitMs);
    while (woke < 0 && errno == EINTR);
    int error = 0;
    socklen_t len = sizeof error;
    if (woke <= 0) error = woke == 0 ? ETIMEDOUT : errno;
    else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    if (error != 0) {
      why = std::string("connect: ") + std::strerror(error);
      return false;
    }
  }
  if (::fcntl(fd, F_SETFL, flags) != 0) {
    why = std::string("fcntl: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<Stream> AdoptSocket(int fd) { return std::make_unique<SocketStream>(fd); }

std::string ServiceEndpoint(bool& explicitlyNamed) {
  const char* env = std::getenv("TESSALY_IPC_ENDPOINT");
  explicitlyNamed = env && *env;
  return explicitlyNamed ? env : "/run/tessaly/service.sock";
}

std::unique_ptr<Stream> ConnectToService(const std::string& endpoint, bool /*explicitlyNamed*/,
                                         std::string& why) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (endpoint.empty() || endpoint.size() >= sizeof addr.sun_path) {
    why = "endpoint path unusable";
    return nullptr;
  }
  if (!FolderIsTrusted(endpoint, why)) return nullptr;
  std::memcpy(addr.sun_path, endpoint.c_str(), endpoint.size() + 1);

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = std::string("socket: ") + std::strerror(errno);
    return nullptr;
  }
  auto stream = AdoptSocket(fd);
  if (!ConnectWithin(fd, addr, why)) return nullptr;
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || !platform::IsTrustedOwner(cred.uid)) {
    why = "peer not trusted";
    return nullptr;
  }
  return stream;
}

}  // namespace tsy::ipc
