// What the benchmark programs share: the host stand-ins in a private folder, the
// texts every round trip carries, a driver that keeps a fixed number of requests
// in flight from one client thread, and the bare Unix-socket ping-pong every
// round trip is measured against.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "service-stub/server.h"

namespace tsy::bench {

using Clock = std::chrono::steady_clock;

// A fresh folder (mode 0700, ours) holding the program-data, registry and
// service stand-ins, with a service record that says running; removed on exit.
class HostStandIns {
 public:
  HostStandIns();
  ~HostStandIns();
  HostStandIns(const HostStandIns&) = delete;
  HostStandIns& operator=(const HostStandIns&) = delete;

  const std::string& root() const { return root_; }
  const std::string& endpoint() const { return endpoint_; }

 private:
  std::string root_;
  std::string endpoint_;
};

// Starts the in-process stand-in service with `responder`, keeping nothing per
// frame as a service under load does; says why on stderr and returns false when
// it cannot listen.
bool StartService(tsy::stub::StubServer& server, tsy::stub::StubServer::Responder responder);

// What every benchmark main does around its own cases: Google Benchmark reads its
// flags, the host stand-ins are made and, where the program asks, the in-process
// stand-in service listens; Run runs the cases and takes it all down again.
class BenchProgram {
 public:
  BenchProgram(int& argc, char** argv);
  ~BenchProgram();
  BenchProgram(const BenchProgram&) = delete;
  BenchProgram& operator=(const BenchProgram&) = delete;

  const HostStandIns& standIns() const { return standIns_; }
  // The stand-in service at the stand-ins' endpoint, answering with `responder`;
  // null, said on stderr, when it cannot listen.
  tsy::stub::StubServer* Serve(tsy::stub::StubServer::Responder responder);
  // The library started against the stand-ins (and ended by Run); false, said on
  // stderr, when it does not start.
  bool InitLibrary(const std::function<int()>& init, const std::function<void()>& uninit);
  // Records the frame sizes beside the results.
  void AddFrameBytes(size_t requestBytes, size_t replyBytes);
  // Runs the registered cases, ends the library and stops the service; the exit code.
  int Run();

 private:
  struct Flags {
    Flags(int& argc, char** argv) { benchmark::Initialize(&argc, argv); }
  };
  Flags flags_;
  HostStandIns standIns_;
  std::unique_ptr<tsy::stub::StubServer> server_;
  std::function<void()> uninit_;
};

// Registers the bare ping-pong of those sizes, `depth` in flight, as `name`.
void RegisterRawPingPong(const std::string& name, size_t requestBytes, size_t replyBytes, int depth);
// A responder that answers every request with `reply`; where given, `requestBytes`
// takes the frame size of the requests it answers.
tsy::stub::StubServer::Responder AlwaysReply(std::string reply, std::atomic<size_t>* requestBytes = nullptr);

// Whole writes and reads on a socket; false when it fails or closes first.
bool WriteAll(int fd, const char* p, size_t n);
bool ReadAll(int fd, char* p, size_t n);

// The caller's texts and the service's reply every round trip carries.
std::string RequestHeader();
std::string RequestBody();
std::string ReplyText();

// Replies pushed by callbacks on library threads, popped by the client thread in
// the order they came.
class Completions {
 public:
  void Push(int slot, bool ok = true);
  // Blocks until a completion is there; false when it was a failure.
  bool Pop(int& slot);

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  struct Done {
    int slot;
    bool ok;
  };
  std::deque<Done> queue_;
};

// Context switches and system calls of all the process's threads over a timed
// loop, for a cost per request beside the latencies.
class ProcessCost {
 public:
  ProcessCost() = default;
  ~ProcessCost();
  ProcessCost(const ProcessCost&) = delete;
  ProcessCost& operator=(const ProcessCost&) = delete;
  void Start();
  void Stop();
  // Per request into the run's counters; system calls only where the kernel lets
  // this process count them.
  void Report(benchmark::State& state, size_t requests) const;

 private:
  void CloseCounters();
  // By thread: one that ends during the loop takes its switches with it, one that
  // starts during it brings all of its own.
  std::map<int, uint64_t> switchesAtStart_;
  uint64_t switches_ = 0;
  std::vector<int> syscallCounters_;  // one perf event per thread, empty when not allowed
  uint64_t syscalls_ = 0;
  bool syscallsCounted_ = false;
};

// Latencies of one benchmark run, reported as p50/p99 (microseconds), requests
// per second, failures and the cost per request of the loop between Start and Stop.
// Every latency is taken on the thread that runs the loop, once it has the reply
// in hand: the floor and every library alike.
class Latencies {
 public:
  Latencies() { samples_.reserve(1 << 16); }
  void Start() { cost_.Start(); }
  void Stop() { cost_.Stop(); }
  void Add(Clock::duration d) { samples_.push_back(std::chrono::duration<double, std::micro>(d).count()); }
  void Report(benchmark::State& state, size_t failures = 0);

 private:
  std::vector<double> samples_;
  ProcessCost cost_;
};

// Keeps `depth` requests in flight: `send(slot)` starts one whose completion is
// pushed to `done`; each benchmark iteration is one completion.
template <typename Send>
void RunInFlight(benchmark::State& state, int depth, Completions& done, Send send) {
  std::vector<Clock::time_point> started(static_cast<size_t>(depth));
  Latencies latencies;
  size_t failures = 0;
  latencies.Start();
  for (int slot = 0; slot < depth; ++slot) {
    started[static_cast<size_t>(slot)] = Clock::now();
    send(slot);
  }
  for (auto _ : state) {
    int slot;
    if (!done.Pop(slot)) ++failures;
    const Clock::time_point now = Clock::now();
    latencies.Add(now - started[static_cast<size_t>(slot)]);
    started[static_cast<size_t>(slot)] = now;
    send(slot);
  }
  latencies.Stop();
  for (int left = depth; left > 0; --left) {
    int slot;
    done.Pop(slot);
  }
  latencies.Report(state, failures);
}

// The floor: `requestBytes` one way and `replyBytes` back over a Unix socket pair,
// served by a bare blocking thread, `depth` in flight from one client thread.
void RawPingPong(benchmark::State& state, size_t requestBytes, size_t replyBytes, int depth);

// Bytes on the wire of a frame carrying `text` (its terminating NUL included).
size_t FrameBytes(const std::string& text);

void Sleep(std::chrono::milliseconds d);

}  // namespace tsy::bench
