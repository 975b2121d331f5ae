#include "support/serve_as_host.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tsy::test {

pid_t ServeOnceAs(uid_t uid, const std::string& endpoint, const std::function<void(int client)>& serve,
                  mode_t mode) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, endpoint.c_str(), sizeof addr.sun_path - 1);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
  if (mode != 0) ::chmod(endpoint.c_str(), mode);
  // The child says when it listens: a client that connected before would be
  // refused, and a test would see a failed send it did not ask for.
  int ready[2];
  if (::pipe(ready) != 0) {
    ::close(fd);
    return -1;
  }
  pid_t pid = ::fork();
  if (pid != 0) {
    ::close(fd);
    ::close(ready[1]);
    char byte = 0;
    ssize_t got;
    do got = ::read(ready[0], &byte, 1);
    while (got < 0 && errno == EINTR);
    ::close(ready[0]);
    return pid;
  }
  ::close(ready[0]);
  if (::setgid(uid) != 0 || ::setuid(uid) != 0 || ::listen(fd, 4) != 0) ::_exit(10);
  char byte = 1;
  if (::write(ready[1], &byte, 1) != 1) ::_exit(10);
  ::close(ready[1]);
  int client = ::accept(fd, nullptr, nullptr);
  if (client < 0) ::_exit(11);
  serve(client);
  ::_exit(0);
}

}  // namespace tsy::test
