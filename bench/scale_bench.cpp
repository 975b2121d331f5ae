// What the library's own threads cost while requests wait: process CPU time per
// second of wall time with 0, 1,000 and 10,000 pending requests (no time-out)
// that the stand-in service never answers. The benchmark's thread sleeps while it
// measures, so the CPU time is the dispatcher's, the watcher's and the IPC
// library's; the busiest thread is reported beside it.
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "harness.h"
#include "service-stub/server.h"
#include "tessaly/base_sdk.h"

namespace tsy::bench {
namespace {

class NeverCalled : public BaseSDKCallBack {
 public:
  void OnResult(int, const char*, const char*, const char*) override { ++calls; }
  std::atomic<int> calls{0};
};

NeverCalled g_callback;
// The body of the requests the stand-in answers.
std::string PingBody() { return R"({"ping":1})"; }
tsy::stub::StubServer* g_server = nullptr;
int64_t g_pending = 0;
// Requests the stand-in answered (the warm-up and the pings), which it received too.
int64_t g_answered = 0;

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// CPU seconds of each thread of this process, by thread id (the scheduler's
// nanosecond count, not the 10 ms ticks of stat).
std::vector<std::pair<int, double>> ThreadCpuSeconds() {
  std::vector<std::pair<int, double>> out;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return out;
  while (dirent* e = readdir(dir)) {
    // The measuring thread itself is not the library's.
    if (e->d_name[0] == '.' || std::atoi(e->d_name) == static_cast<int>(gettid())) continue;
    std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/schedstat");
    double ns = 0;
    if (in >> ns) out.emplace_back(std::atoi(e->d_name), ns * 1e-9);
  }
  closedir(dir);
  return out;
}

// Waits until the stand-in has `count` requests or none came for a while; how
// many it has. A request whose random id is already in flight is refused by the
// IPC library and never reaches the service.
size_t RequestsReceived(size_t count) {
  size_t seen = 0, before = 0;
  auto quiet = Clock::now();
  for (auto deadline = Clock::now() + std::chrono::seconds(120); Clock::now() < deadline;) {
    seen = g_server->RequestsReceived();
    if (seen >= count) break;
    if (seen != before) quiet = Clock::now();
    if (Clock::now() - quiet > std::chrono::seconds(2)) break;
    before = seen;
    Sleep(std::chrono::milliseconds(10));
  }
  return seen;
}

void Idle(benchmark::State& state) {
  const int64_t want = state.range(0);
  const std::string header = RequestHeader(), body = RequestBody();
  const int64_t added = want - g_pending;
  const auto fillStart = Clock::now();
  for (; g_pending < want; ++g_pending) SendRequestAsyn(header.c_str(), body.c_str(), &g_callback, 0);
  const size_t expected = static_cast<size_t>(want + g_answered);
  const size_t received = RequestsReceived(expected);
  // Measured by the first run of each count; repetitions report it again.
  static std::map<int64_t, double> fillUs;
  if (added > 0)
    fillUs[want] =
        std::chrono::duration<double, std::micro>(Clock::now() - fillStart).count() / static_cast<double>(added);
  if (fillUs.count(want)) state.counters["fill_us_per_request"] = fillUs[want];
  Sleep(std::chrono::milliseconds(200));  // let the last sends settle
  const auto window = std::chrono::milliseconds(std::getenv("TSY_BENCH_QUICK") ? 100 : 500);
  double cpu = 0, wall = 0, busiest = 0;
  for (auto _ : state) {
    auto threadsBefore = ThreadCpuSeconds();
    double cpu0 = ProcessCpuSeconds();
    auto t0 = Clock::now();
    Sleep(window);
    double cpu1 = ProcessCpuSeconds();
    auto t1 = Clock::now();
    auto threadsAfter = ThreadCpuSeconds();
    cpu += cpu1 - cpu0;
    wall += std::chrono::duration<double>(t1 - t0).count();
    for (const auto& [tid, after] : threadsAfter)
      for (const auto& [tid0, before] : threadsBefore)
        if (tid == tid0) busiest = std::max(busiest, after - before);
  }
  // A request the stand-in answers, made while the others wait.
  Latencies latencies;
  const std::string ping = PingBody();
  // A ping whose random id collides with a waiting one is never sent and ends
  // by its 30 s time-out: rare, and reported by p99.
  for (int i = 0; i < (std::getenv("TSY_BENCH_QUICK") ? 20 : 100); ++i, ++g_answered) {
    NeverCalled answered;
    auto start = Clock::now();
    SendRequest(header.c_str(), ping.c_str(), &answered);
    latencies.Add(Clock::now() - start);
  }
  latencies.Report(state);
  state.counters["cpu_ms_per_s"] = wall > 0 ? 1000.0 * cpu / wall : 0;
  state.counters["busiest_thread_ms_per_s"] =
      wall > 0 ? 1000.0 * busiest / (wall / static_cast<double>(state.iterations())) : 0;
  state.counters["pending"] = static_cast<double>(g_pending);
  state.counters["never_sent"] = static_cast<double>(expected - received);
}

}  // namespace
}  // namespace tsy::bench

int main(int argc, char** argv) {
  using namespace tsy::bench;
  BenchProgram program(argc, argv);
  // Answers only the pings; every other request stays pending.
  g_server = program.Serve([](const tsy::stub::Received& request) {
    tsy::stub::Response r;
    if (request.text.find(R"("ping")") != std::string::npos) r.reply = ReplyText();
    return r;
  });
  if (!g_server || !program.InitLibrary(BaseSDKInitWithSerStatus, BaseSDKUnInit)) return 1;
  NeverCalled first;
  SendRequest(RequestHeader().c_str(), PingBody().c_str(), &first);
  g_answered = 1;
  const int iterations = std::getenv("TSY_BENCH_QUICK") ? 1 : 4;
  benchmark::RegisterBenchmark("Scale/pending", Idle)
      ->Arg(0)->Arg(1000)->Arg(10000)->Iterations(iterations)->UseRealTime();
  return program.Run();
}
