// Host listener: a Unix domain socket at the endpoint path.
#include "service-stub/listener.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ipcmessage/stream_host.h"

namespace tsy::stub {

namespace {

class SocketListener final : public Listener {
 public:
  SocketListener(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~SocketListener() override {
    ::close(fd_);
    ::unlink(path_.c_str());
  }

  std::unique_ptr<ipc::Stream> Accept() override {
    for (;;) {
      int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) return ipc::AdoptSocket(client);
      if (errno != EINTR && errno != ECONNABORTED) return nullptr;
    }
  }

  // shutdown wakes a blocked accept on Linux, which then fails with EINVAL.
  void Close() override { ::shutdown(fd_, SHUT_RDWR); }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

std::unique_ptr<Listener> Listen(const std::string& endpoint, std::string& why) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (endpoint.empty() || endpoint.size() >= sizeof addr.sun_path) {
    why = "endpoint path unusable";
    return nullptr;
  }
  std::memcpy(addr.sun_path, endpoint.c_str(), endpoint.size() + 1);
  // A socket left by an earlier run that ended without cleaning up; anything else is kept.
  struct stat st;
  if (::lstat(endpoint.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(endpoint.c_str());

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = std::string("socket: ") + std::strerror(errno);
    return nullptr;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    why = std::string("bind/listen: ") + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  // Any local user's client may connect, as any user may open the service's pipe.
  ::chmod(endpoint.c_str(), 0666);
  return std::make_unique<SocketListener>(fd, endpoint);
}

}  // namespace tsy::stub
