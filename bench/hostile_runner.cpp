#include "hostile_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "hostile_clients.h"

namespace tsy::bench::hostile {

namespace {

long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/statm");
  long pages = 0, resident = 0;
  if (!(in >> pages >> resident)) return 0;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

std::string ChildResult::Get(const std::string& key) const {
  std::string value;
  for (const auto& [k, v] : reported)
    if (k == key) value = v;
  return value;
}

std::string ChildResult::Outcome(int boundSeconds, long capMiB) const {
  if (capped) return "killed at the " + std::to_string(capMiB) + " MiB resident cap";
  if (hung) return "hung (killed after " + std::to_string(boundSeconds) + " s)";
  if (signal != 0) return "aborted (signal " + std::to_string(signal) + ")";
  return "exited " + std::to_string(exitCode);
}

Child::Child(std::vector<std::string> args, int boundSeconds) : args_(std::move(args)), bound_(boundSeconds) {
  int control[2], report[2];
  if (::pipe2(control, O_CLOEXEC) != 0) return;
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::close(control[0]);
    ::close(control[1]);
    return;
  }
  childControl_ = control[0];
  control_ = control[1];
  report_ = report[0];
  childReport_ = report[1];
  ::fcntl(report_, F_SETFL, O_NONBLOCK);
}

Child::~Child() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
  for (int fd : {control_, report_, childControl_, childReport_})
    if (fd >= 0) ::close(fd);
}

bool Child::Start() {
  if (control_ < 0) {
    std::fprintf(stderr, "pipe: %s\n", std::strerror(errno));
    return false;
  }
  std::vector<char*> argv;
  static char self[] = "/proc/self/exe";
  static char flag[] = "--child";
  argv.push_back(self);
  argv.push_back(flag);
  for (auto& a : args_) argv.push_back(a.data());
  argv.push_back(nullptr);
  int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  started_ = Clock::now();
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec: the parent has threads.
    ::dup2(childControl_, 0);
    ::dup2(childReport_, kReportFd);
    if (devnull >= 0) ::dup2(devnull, 1);
    ::execv(self, argv.data());
    ::_exit(127);
  }
  if (devnull >= 0) ::close(devnull);
  ::close(childControl_);
  ::close(childReport_);
  childControl_ = childReport_ = -1;
  if (pid_ < 0) {
    std::fprintf(stderr, "fork: %s\n", std::strerror(errno));
    return false;
  }
  return true;
}

void Child::Drain() {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(report_, buf, sizeof buf);
    if (n <= 0) break;
    partial_.append(buf, static_cast<size_t>(n));
  }
  size_t end;
  while ((end = partial_.find('\n')) != std::string::npos) {
    std::string line = partial_.substr(0, end);
    partial_.erase(0, end + 1);
    size_t space = line.find(' ');
    if (space == std::string::npos)
      result_.reported.emplace_back(line, "");
    else
      result_.reported.emplace_back(line.substr(0, space), line.substr(space + 1));
  }
}

void Child::Reap(bool block) {
  int status = 0;
  rusage usage{};
  pid_t r = ::wait4(pid_, &status, block ? 0 : WNOHANG, &usage);
  if (r != pid_) return;
  result_.reaped = Clock::now();
  result_.peakRssKb = usage.ru_maxrss;
  if (WIFEXITED(status)) result_.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status) && !result_.hung && !result_.capped) result_.signal = WTERMSIG(status);
  pid_ = -1;
  Drain();
  if (std::getenv("TSY_HOSTILE_VERBOSE")) {
    std::fprintf(stderr, "child %s:", args_.empty() ? "" : args_[0].c_str());
    for (const auto& [k, v] : result_.reported) std::fprintf(stderr, " %s=%s", k.c_str(), v.c_str());
    std::fprintf(stderr, "\n");
  }
}

bool Child::Poll(long capKb) {
  if (pid_ < 0) return true;
  Drain();
  Reap(false);
  if (pid_ < 0) return true;
  if (ResidentKb(pid_) > capKb) {
    result_.capped = true;
  } else if (Clock::now() - started_ > std::chrono::seconds(bound_)) {
    result_.hung = true;
  } else {
    return false;
  }
  ::kill(pid_, SIGKILL);
  Reap(true);
  return true;
}

void WatchAll(const std::vector<Child*>& children, long capMiB) {
  for (;;) {
    std::vector<pollfd> fds;
    bool running = false;
    for (Child* c : children)
      if (!c->Poll(capMiB * 1024)) {
        running = true;
        fds.push_back({c->reportFd(), POLLIN, 0});
      }
    if (!running) return;
    // Short: the resident memory of a flooded client can grow by hundreds of MiB a second.
    ::poll(fds.data(), fds.size(), 5);
  }
}

void Signal(int controlFd) {
  char byte = 1;
  if (controlFd >= 0) (void)!::write(controlFd, &byte, 1);
}

}  // namespace tsy::bench::hostile
