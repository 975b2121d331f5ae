#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "fault/service_process.h"

extern char** environ;

namespace tsy::test {

namespace {

// Whether something accepts connections at `endpoint` (real time, a readiness probe
// for a process we started).
bool WaitUntilListening(const std::string& endpoint, pid_t pid) {
  for (int i = 0; i < 1000; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, endpoint.c_str(), sizeof addr.sun_path - 1);
    bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (up) return true;
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
    ::usleep(10000);
  }
  return false;
}

}  // namespace

struct ServiceProcess::Process {
  pid_t pid = -1;
};

ServiceProcess::ServiceProcess() = default;

ServiceProcess::~ServiceProcess() { Kill(); }

bool ServiceProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& endpoint) {
  Kill();
  std::vector<std::string> args = {program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  process_ = std::make_unique<Process>();
  process_->pid = pid;
  return WaitUntilListening(endpoint, pid);
}

bool ServiceProcess::Kill() {
  if (!process_) return false;
  pid_t pid = process_->pid;
  process_.reset();
  bool killed = ::kill(pid, SIGKILL) == 0;
  return ::waitpid(pid, nullptr, 0) == pid && killed;
}

}  // namespace tsy::test
