// The full call a client application makes: SendRequestAsyn to OnResult and
// SendRequest, against the in-process stand-in service, next to the bare
// Unix-socket ping-pong of the same bytes measured in the same process.
#include <atomic>
#include <memory>

#include "harness.h"
#include "service-stub/server.h"
#include "tessaly/base_sdk.h"

namespace tsy::bench {
namespace {

constexpr int kDepth = 16;

class SlotCallBack : public BaseSDKCallBack {
 public:
  SlotCallBack(int slot, Completions* done) : slot_(slot), done_(done) {}
  void OnResult(int code, const char*, const char*, const char*) override {
    done_->Push(slot_, code == 0);
  }

 private:
  int slot_;
  Completions* done_;
};

class CountingCallBack : public BaseSDKCallBack {
 public:
  void OnResult(int code, const char*, const char*, const char*) override { failed = failed || code != 0; }
  bool failed = false;
};

void AsyncRoundTrip(benchmark::State& state, int depth) {
  const std::string header = RequestHeader(), body = RequestBody();
  Completions done;
  std::vector<std::unique_ptr<SlotCallBack>> callbacks;
  for (int i = 0; i < depth; ++i) callbacks.push_back(std::make_unique<SlotCallBack>(i, &done));
  RunInFlight(state, depth, done, [&](int slot) {
    SendRequestAsyn(header.c_str(), body.c_str(), callbacks[static_cast<size_t>(slot)].get(), 30000);
  });
}

void SyncRoundTrip(benchmark::State& state) {
  const std::string header = RequestHeader(), body = RequestBody();
  Latencies latencies;
  size_t failures = 0;
  latencies.Start();
  for (auto _ : state) {
    CountingCallBack callback;
    auto start = Clock::now();
    SendRequest(header.c_str(), body.c_str(), &callback);
    latencies.Add(Clock::now() - start);
    failures += callback.failed;
  }
  latencies.Stop();
  latencies.Report(state, failures);
}

// The check the dispatcher makes before every request, on its own.
void ServiceCheck(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(IsTsyAvailable());
}

}  // namespace
}  // namespace tsy::bench

int main(int argc, char** argv) {
  using namespace tsy::bench;
  BenchProgram program(argc, argv);
  const std::string reply = ReplyText();
  // The request text on the wire is the library's own: its size is taken from
  // the warm-up request the service answers.
  std::atomic<size_t> seenBytes{0};
  if (!program.Serve(AlwaysReply(reply, &seenBytes)) || !program.InitLibrary(BaseSDKInitWithSerStatus, BaseSDKUnInit))
    return 1;
  CountingCallBack first;
  SendRequest(RequestHeader().c_str(), RequestBody().c_str(), &first);
  if (first.failed || seenBytes.load() == 0) {
    fprintf(stderr, "warm-up request failed\n");
    return 1;
  }
  const size_t requestBytes = seenBytes.load(), replyBytes = FrameBytes(reply);

  for (int depth : {kDepth, 1})
    benchmark::RegisterBenchmark(("RoundTrip/sdk_async/" + std::to_string(depth)).c_str(),
                                 [depth](benchmark::State& s) { AsyncRoundTrip(s, depth); })
        ->UseRealTime();
  RegisterRawPingPong("RoundTrip/raw/16", requestBytes, replyBytes, kDepth);
  benchmark::RegisterBenchmark("RoundTrip/sdk_sync/1", SyncRoundTrip)->UseRealTime();
  RegisterRawPingPong("RoundTrip/raw/1", requestBytes, replyBytes, 1);
  benchmark::RegisterBenchmark("ServiceCheck/IsTsyAvailable", ServiceCheck);
  program.AddFrameBytes(requestBytes, replyBytes);
  return program.Run();
}
