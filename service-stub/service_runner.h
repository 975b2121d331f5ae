// How tessaly-service waits to be stopped: on the host until SIGINT or SIGTERM; on
// Windows as a real service under the service manager, or, started from a
// console, until Ctrl+C.
#pragma once

#include <functional>

namespace tsy::stub {

// Calls `start` (false ends at once with exit code 1), waits for a stop request,
// calls `stop`; the result is the process's exit code. `console`: the caller knows
// the service manager did not start us, so it is not asked (on Windows the
// question holds a program it did not start for seconds, under Wine 10 s).
int RunUntilStopped(const std::function<bool()>& start, const std::function<void()>& stop, bool console);

}  // namespace tsy::stub
