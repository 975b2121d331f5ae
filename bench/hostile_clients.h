// The client side of the hostile-service bench: one scenario per child process,
// using the public SDK API only.
//
// A child reports "key value" lines on fd 3 (kReportFd) and reads the bytes the
// bench's service sends it on stdin (a service's "everything was sent").
#pragma once

#include <string>
#include <vector>

namespace tsy::bench::hostile {

constexpr int kReportFd = 3;

// Runs the scenario `args[0]` with its arguments; never returns.
//   flood N LIMIT_S            N SendRequestAsyn at once, waits LIMIT_S for their results
//   broadcasts COUNT SLEEP_MS  a broadcast callback that sleeps, until COUNT came or none for a while
//   stall query|uninit|exit    one request queued, then CheckPermission, BaseSDKUnInit or exit(0)
//   loss N LIMIT_S             N requests without time-out, results counted for LIMIT_S
//   stop N LIMIT_S             N requests without time-out, BaseSDKUnInit, BaseSDKInit, counted
[[noreturn]] void RunClient(const std::vector<std::string>& args);

}  // namespace tsy::bench::hostile
