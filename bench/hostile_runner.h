// The client processes of the hostile-service bench, watched from outside: the
// bench runs itself again as `bench_hostile --child SCENARIO ARGS...` (see
// hostile_clients.h), bounds its time and resident memory, and collects the
// "key value" lines it reports on fd 3.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace tsy::bench::hostile {

using Clock = std::chrono::steady_clock;

// How a child process ended, with what it reported.
struct ChildResult {
  // In the order reported.
  std::vector<std::pair<std::string, std::string>> reported;
  bool hung = false;    // still running at its bound: killed
  bool capped = false;  // its resident memory passed the cap: killed
  int exitCode = -1;    // when it exited
  int signal = 0;       // when a signal ended it
  long peakRssKb = 0;   // ru_maxrss
  Clock::time_point reaped;

  // The last value reported under `key`, or "" when there is none.
  std::string Get(const std::string& key) const;
  // "exited 0", "hung (killed after 60 s)", "aborted (signal 6)", ...
  std::string Outcome(int boundSeconds, long capMiB) const;
};

// One child process under a watchdog.
class Child {
 public:
  // The pipes are made here: a service may be given control() before Start.
  Child(std::vector<std::string> args, int boundSeconds);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts it; false (said on stderr) when it cannot.
  bool Start();
  // The write end of the child's stdin (-1 when the pipes could not be made).
  int control() const { return control_; }
  int bound() const { return bound_; }
  const ChildResult& result() const { return result_; }

  // Reads what it reported, reaps it when it has ended and kills it at its bound
  // or past `capKb` of resident memory. True once it has ended.
  bool Poll(long capKb);
  int reportFd() const { return report_; }

 private:
  void Drain();
  void Reap(bool block);

  std::vector<std::string> args_;
  int bound_;
  pid_t pid_ = -1;
  int control_ = -1;
  int report_ = -1;
  int childControl_ = -1;  // the ends the child keeps, closed here once it runs
  int childReport_ = -1;
  Clock::time_point started_;
  std::string partial_;
  ChildResult result_;
};

// Runs `children` (started already) until each has ended; `capMiB` bounds the
// resident memory of each.
void WatchAll(const std::vector<Child*>& children, long capMiB);

// Sends one byte to a child's stdin (a service's signal); a child gone is ignored (the
// bench ignores SIGPIPE).
void Signal(int controlFd);

}  // namespace tsy::bench::hostile
