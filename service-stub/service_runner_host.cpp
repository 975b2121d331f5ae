// Host runner: waits for SIGINT, SIGTERM or SIGHUP.
#include "service-stub/service_runner.h"

#include <signal.h>

namespace tsy::stub {

// Always a console program: there is no service manager to ask.
int RunUntilStopped(const std::function<bool()>& start, const std::function<void()>& stop, bool /*console*/) {
  // Blocked before any thread starts, so every thread inherits the mask and the
  // signal waits for sigwait here.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  if (!start()) return 1;
  int received = 0;
  sigwait(&signals, &received);
  stop();
  return 0;
}

}  // namespace tsy::stub
