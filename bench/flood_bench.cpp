// The library under a flood: many threads queue SendRequestAsyn at once against
// a stand-in service that answers each request a while after it came. Reports how
// long queueing them all took, how long until all ended, and how they ended. One
// time-out per process, so what one run leaves pending cannot slow the next.
//   bench_flood --timeout-ms N --out FILE [--quick]
// The whole run is bounded: what has not ended by then is reported as not finished.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "service-stub/server.h"
#include "tessaly/base_sdk.h"

namespace tsy::bench {
namespace {

constexpr int kNotEnded = INT_MIN;
constexpr uint32_t kAnswerDelayMs = 200;

struct Plan {
  int threads = 16;
  int perThread = 10000;
  int timeoutMs = 0;
  std::chrono::seconds bound{60};
  std::string out;
};

// What each request did, by its number; written by the library's threads and the
// service's, read once the run is over.
struct Outcomes {
  explicit Outcomes(size_t n) : code(n), queuedAt(n), receivedAt(n) {
    for (auto& c : code) c.store(kNotEnded);
    for (auto& r : receivedAt) r.store(-1);
  }
  // Every atomic here is a count or a value read once the run is over; each is
  // read only after the `ended` count or the service's reply that followed it, so
  // the default order is more than enough.
  std::vector<std::atomic<int>> code;  // the code OnResult gave, kNotEnded until then
  std::vector<int64_t> queuedAt;       // ns on the steady clock, by the queueing thread (read after its join)
  std::vector<std::atomic<int64_t>> receivedAt;  // ns, by the service, -1 when never received
  std::atomic<size_t> ended{0};
  std::atomic<size_t> endedTwice{0};
};

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

class FloodCallBack : public BaseSDKCallBack {
 public:
  FloodCallBack() = default;
  FloodCallBack(size_t seq, Outcomes* outcomes) : seq_(seq), outcomes_(outcomes) {}
  void OnResult(int code, const char*, const char*, const char*) override {
    if (outcomes_->code[seq_].exchange(code) != kNotEnded)
      outcomes_->endedTwice.fetch_add(1);
    else
      outcomes_->ended.fetch_add(1);
  }

 private:
  size_t seq_ = 0;
  Outcomes* outcomes_ = nullptr;
};

// The request's number, from the body `{"flood_seq":N}` wherever the library put it.
long SeqOf(const std::string& text) {
  size_t at = text.find("\"flood_seq\"");
  if (at == std::string::npos) return -1;
  at = text.find_first_of("0123456789", at);
  return at == std::string::npos ? -1 : std::strtol(text.c_str() + at, nullptr, 10);
}

bool ParseArgs(int argc, char** argv, Plan& plan) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      plan.threads = 4;
      plan.perThread = 200;
      plan.bound = std::chrono::seconds(20);
    } else if (arg == "--timeout-ms" && i + 1 < argc) {
      plan.timeoutMs = std::atoi(argv[++i]);
    } else if (arg == "--out" && i + 1 < argc) {
      plan.out = argv[++i];
    } else {
      return false;
    }
  }
  return !plan.out.empty() && plan.timeoutMs >= 0;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace
}  // namespace tsy::bench

int main(int argc, char** argv) {
  using namespace tsy::bench;
  Plan plan;
  if (!ParseArgs(argc, argv, plan)) {
    std::fprintf(stderr, "usage: bench_flood --timeout-ms N --out FILE [--quick]\n");
    return 2;
  }
  const size_t total = static_cast<size_t>(plan.threads) * static_cast<size_t>(plan.perThread);
  HostStandIns standIns;
  Outcomes outcomes(total);
  tsy::stub::StubServer server(standIns.endpoint());
  const std::string reply = ReplyText();
  if (!StartService(server, [&outcomes, &reply](const tsy::stub::Received& request) {
        tsy::stub::Response r;
        const long seq = SeqOf(request.text);
        if (seq >= 0 && static_cast<size_t>(seq) < outcomes.receivedAt.size())
          outcomes.receivedAt[static_cast<size_t>(seq)].store(NowNs());
        r.reply = reply;
        r.delayMs = kAnswerDelayMs;
        return r;
      }))
    return 1;
  if (int status = BaseSDKInitWithSerStatus(); status != 0) {
    std::fprintf(stderr, "BaseSDKInitWithSerStatus: %d\n", status);
    return 1;
  }

  std::vector<FloodCallBack> callbacks(total);
  for (size_t i = 0; i < total; ++i) callbacks[i] = FloodCallBack(i, &outcomes);
  const std::string header = RequestHeader();
  const auto start = Clock::now(), deadline = start + plan.bound;
  std::atomic<size_t> queued{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < plan.threads; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < plan.perThread && Clock::now() < deadline; ++k) {
        const size_t seq = static_cast<size_t>(t) * static_cast<size_t>(plan.perThread) + static_cast<size_t>(k);
        const std::string body = "{\"flood_seq\":" + std::to_string(seq) + "}";
        outcomes.queuedAt[seq] = NowNs();
        SendRequestAsyn(header.c_str(), body.c_str(), &callbacks[seq], plan.timeoutMs);
        queued.fetch_add(1);
      }
    });
  for (auto& t : threads) t.join();
  const double queueS = Seconds(Clock::now() - start);
  while (outcomes.ended.load() < queued.load() && Clock::now() < deadline) Sleep(std::chrono::milliseconds(10));
  const bool finished = outcomes.ended.load() >= queued.load() && queued.load() == total;
  const auto stop = Clock::now();
  const double endS = Seconds(stop - start);
  const int64_t stopNs = std::chrono::duration_cast<std::chrono::nanoseconds>(stop.time_since_epoch()).count();
  // Let a doubled ending show itself before the counts are taken.
  Sleep(std::chrono::milliseconds(finished ? 300 : 0));

  size_t success = 0, timedOut = 0, inTime = 0, inTimeSucceeded = 0;
  std::map<int, size_t> others;
  const int64_t limitNs = int64_t{plan.timeoutMs} * 1000000, delayNs = int64_t{kAnswerDelayMs} * 1000000;
  for (size_t i = 0; i < total; ++i) {
    const int code = outcomes.code[i].load();
    if (code == 0)
      ++success;
    else if (code == 9003)
      ++timedOut;
    else if (code != kNotEnded)
      ++others[code];
    // Answered in time: the service's reply was due before the run stopped and
    // within the request's time-out of its queueing (no time-out: whenever).
    const int64_t received = outcomes.receivedAt[i].load();
    const int64_t due = received + delayNs;
    if (received >= 0 && due <= stopNs && (plan.timeoutMs == 0 || due <= outcomes.queuedAt[i] + limitNs)) {
      ++inTime;
      inTimeSucceeded += code == 0;
    }
  }
  std::string otherText;
  for (const auto& [code, n] : others)
    otherText += (otherText.empty() ? "" : " ") + std::to_string(code) + ":" + std::to_string(n);

  std::FILE* out = std::fopen(plan.out.c_str(), "w");
  if (!out) return 1;
  std::fprintf(out,
               "{\"flood\":[{\"threads\":%d,\"per_thread\":%d,\"timeout_ms\":%d,\"answer_delay_ms\":%u,"
               "\"total\":%zu,\"queued\":%zu,\"queue_s\":%.3f,\"finished\":%s,\"end_s\":%.3f,\"bound_s\":%lld,"
               "\"success\":%zu,\"timed_out\":%zu,\"other\":\"%s\",\"not_ended\":%zu,\"ended_twice\":%zu,"
               "\"received\":%zu,\"answered_in_time\":%zu,\"answered_in_time_succeeded\":%zu}]}\n",
               plan.threads, plan.perThread, plan.timeoutMs, kAnswerDelayMs, total, queued.load(), queueS,
               finished ? "true" : "false", endS, static_cast<long long>(plan.bound.count()), success, timedOut,
               otherText.c_str(), queued.load() - std::min(queued.load(), outcomes.ended.load()),
               outcomes.endedTwice.load(), server.RequestsReceived(), inTime, inTimeSucceeded);
  std::fclose(out);
  std::printf("flood %d x %d, time-out %d ms: queued %zu in %.2f s, %s after %.2f s\n", plan.threads, plan.perThread,
              plan.timeoutMs, queued.load(), queueS, finished ? "all ended" : "not finished", endS);
  if (!finished) {
    // What is still pending would hold up the library's end, so the process goes
    // without it; the stand-ins' folder is removed first.
    std::fflush(stdout);
    std::error_code ignored;
    std::filesystem::remove_all(standIns.root(), ignored);
    std::_Exit(0);
  }
  BaseSDKUnInit();
  server.Stop();
  return 0;
}
