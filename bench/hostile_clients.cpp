#include "hostile_clients.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

#include "harness.h"
#include "tessaly/base_sdk.h"

namespace tsy::bench::hostile {

namespace {

using Clock = std::chrono::steady_clock;

void Report(const std::string& key, const std::string& value) {
  std::string line = key + " " + value + "\n";
  (void)!::write(kReportFd, line.data(), line.size());
}

void Report(const std::string& key, long long value) { Report(key, std::to_string(value)); }

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Waits at most `limit` for the bench's service to send a byte on stdin.
bool WaitForService(std::chrono::milliseconds limit) {
  pollfd in{0, POLLIN, 0};
  if (::poll(&in, 1, static_cast<int>(limit.count())) != 1) return false;
  char byte;
  return ::read(0, &byte, 1) == 1;
}

// Every scenario starts the SDK the same way; a refusal is reported and ends the child.
void Start() {
  auto start = Clock::now();
  int status = BaseSDKInitWithSerStatus();
  Report("init_ms", MsSince(start));
  if (status != 0) {
    Report("init_status", status);
    ::_exit(2);
  }
}

// Counts its results; the first code is kept.
class Tally : public BaseSDKCallBack {
 public:
  void OnResult(int code, const char*, const char*, const char*) override {
    int none = -1;
    first.compare_exchange_strong(none, code);
    ++calls;
  }
  std::atomic<int> calls{0};
  std::atomic<int> first{-1};
};

// Results as "once / twice or more / lost", after waiting at most `limit` for
// every request to end and a second more for late second calls.
void ReportEndings(const std::vector<std::unique_ptr<Tally>>& tallies, std::chrono::seconds limit) {
  auto ended = [&] {
    for (const auto& t : tallies)
      if (t->calls == 0) return false;
    return true;
  };
  auto deadline = Clock::now() + limit;
  while (!ended() && Clock::now() < deadline) Sleep(std::chrono::milliseconds(10));
  Sleep(std::chrono::milliseconds(1000));
  long long once = 0, more = 0, lost = 0;
  std::map<int, long long> codes;
  for (const auto& t : tallies) {
    int calls = t->calls;
    (calls == 0 ? lost : calls == 1 ? once : more) += 1;
    if (calls > 0) ++codes[t->first];
  }
  std::string text;
  for (const auto& [code, n] : codes)
    text += (text.empty() ? "" : ", ") + std::to_string(code) + " x" + std::to_string(n);
  Report("ended_once", once);
  Report("ended_twice_or_more", more);
  Report("lost", lost);
  Report("codes", text.empty() ? "none" : text);
}

std::vector<std::unique_ptr<Tally>> SendMany(int n, const std::string& body, int timeoutMs) {
  const std::string header = RequestHeader();
  std::vector<std::unique_ptr<Tally>> tallies;
  for (int i = 0; i < n; ++i) tallies.push_back(std::make_unique<Tally>());
  for (auto& t : tallies) SendRequestAsyn(header.c_str(), body.c_str(), t.get(), timeoutMs);
  Report("sent", n);
  return tallies;
}

// Replies of 16 MiB to N requests sent at once.
void Flood(int n, int limitSeconds) {
  Start();
  auto start = Clock::now();
  auto tallies = SendMany(n, RequestBody(), 20000);
  ReportEndings(tallies, std::chrono::seconds(limitSeconds));
  Report("results_ms", MsSince(start));
}

class SlowBroadcasts : public BaseSDKBroadcastCallBack {
 public:
  explicit SlowBroadcasts(int sleepMs) : sleepMs_(sleepMs) {}
  void OnBroadcast(const char*) override {
    ++count;
    Sleep(std::chrono::milliseconds(sleepMs_));
  }
  std::atomic<int> count{0};

 private:
  int sleepMs_;
};

// Broadcasts the service sends while ours takes its time over each.
void Broadcasts(int expected, int sleepMs) {
  static SlowBroadcasts slow(sleepMs);  // registered until BaseSDKUnInit, which never comes
  Start();
  RegistBroadcastCallBack(&slow);
  // One answered request: the service starts once we are connected and registered.
  Tally first;
  SendRequest(RequestHeader().c_str(), RequestBody().c_str(), &first);
  Report("first_request_code", first.first);
  auto start = Clock::now();
  Report("service_sent_all", WaitForService(std::chrono::seconds(60)) ? "yes" : "no");
  // Then until all came, or none for longer than a few deliveries take.
  int seen = -1;
  auto still = Clock::now();
  while (slow.count < expected && Clock::now() - still < std::chrono::milliseconds(3000 + 4 * sleepMs)) {
    if (slow.count != seen) {
      seen = slow.count;
      still = Clock::now();
    }
    Sleep(std::chrono::milliseconds(10));
  }
  Report("delivered", slow.count);
  Report("delivery_ms", MsSince(start));
}

// One request queued behind a service that takes nothing, then `what`.
void Stall(const std::string& what) {
  Start();
  static Tally queued;
  // A body larger than a socket buffer: its write fills the connection if there is one.
  const std::string body = R"({"query":")" + std::string(1 << 20, 'q') + R"("})";
  SendRequestAsyn(RequestHeader().c_str(), body.c_str(), &queued, 0);
  Sleep(std::chrono::milliseconds(200));
  auto start = Clock::now();
  if (what == "query") {
    bool allowed = CheckPermission("bench.permission", "com.example.bench");
    Report("call_ms", MsSince(start));
    Report("allowed", allowed ? "true" : "false");
  } else if (what == "uninit") {
    BaseSDKUnInit();
    Report("call_ms", MsSince(start));
  } else {
    Report("exit_at_ns", std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
    std::exit(0);  // static destructors and atexit handlers run, BaseSDKUnInit is never called
  }
}

// N requests without time-out that the service reads and never answers; it then
// drops the connection.
void Loss(int n, int limitSeconds) {
  Start();
  auto tallies = SendMany(n, RequestBody(), 0);
  ReportEndings(tallies, std::chrono::seconds(limitSeconds));
}

// N requests without time-out in flight, then a stop and a start.
void Stop(int n, int limitSeconds) {
  Start();
  auto tallies = SendMany(n, RequestBody(), 0);
  Report("service_got_all", WaitForService(std::chrono::seconds(20)) ? "yes" : "no");
  auto start = Clock::now();
  BaseSDKUnInit();
  Report("uninit_ms", MsSince(start));
  start = Clock::now();
  BaseSDKInit();
  Report("reinit_ms", MsSince(start));
  ReportEndings(tallies, std::chrono::seconds(limitSeconds));
}

}  // namespace

void RunClient(const std::vector<std::string>& args) {
  auto arg = [&](size_t i) { return i < args.size() ? std::atoi(args[i].c_str()) : 0; };
  const std::string scenario = args.empty() ? "" : args[0];
  if (scenario == "flood")
    Flood(arg(1), arg(2));
  else if (scenario == "broadcasts")
    Broadcasts(arg(1), arg(2));
  else if (scenario == "stall")
    Stall(args.size() > 1 ? args[1] : "");
  else if (scenario == "loss")
    Loss(arg(1), arg(2));
  else if (scenario == "stop")
    Stop(arg(1), arg(2));
  else
    ::_exit(64);
  // The figures are out; what the library does at exit is not measured here.
  ::_exit(0);
}

}  // namespace tsy::bench::hostile
