// The queue and transport part of a request on its own: the library's request
// text sent straight through tessaly_ipcmessage to the stand-in service, next to
// the bare Unix-socket ping-pong of the same bytes measured in the same process.
#include <deque>
#include <memory>
#include <vector>

#include "codec_request.h"
#include "harness.h"
#include "ipcmessage/stream.h"
#include "ipcmessage/wire_format.h"
#include "service-stub/server.h"
#include "tessaly/ipc_message.h"

namespace tsy::bench {
namespace {

constexpr int kDepth = 16;
constexpr int kRoute = 0x660008;

class SlotReply : public IPCCallBack {
 public:
  SlotReply(int slot, Completions* done) : slot_(slot), done_(done) {}
  void OnReply(std::string& reply) override { done_->Push(slot_, !reply.empty()); }

 private:
  int slot_;
  Completions* done_;
};

void IpcRoundTrip(benchmark::State& state, const std::string& text) {
  TessalyIPCMessageClient client(0x700000, true, true);
  Completions done;
  std::vector<std::unique_ptr<SlotReply>> replies;
  std::vector<int32_t> ids(kDepth, 0);
  for (int i = 0; i < kDepth; ++i) replies.push_back(std::make_unique<SlotReply>(i, &done));
  std::string buffer = text;
  int32_t nextId = 1;
  RunInFlight(state, kDepth, done, [&](int slot) {
    auto s = static_cast<size_t>(slot);
    // What the dispatcher does when it retires a request, so the same frames cross.
    if (ids[s] != 0) TessalyNotifyComplete(ids[s]);
    ids[s] = nextId++;
    TagIPCMessageItem item{0x710000, 0x700000, 0x80034, kRoute, -1, ids[s],
                           static_cast<uint32_t>(buffer.size() + 1), buffer.data(), true};
    if (!client.SendIPCMessageAsyn(item, kRoute, replies[s].get(), 20000)) done.Push(slot, false);
  });
  for (int32_t id : ids)
    if (id != 0) TessalyNotifyComplete(id);
}

// A bare client speaking the frames to the stand-in service: what the service's
// side costs, to tell it from the client library's. It reads every reply that has
// arrived in one read, and sends each reply's completion notice together with the
// request that takes its place, all of one read's in one write.
void StubRoundTrip(benchmark::State& state, const std::string& endpoint, const std::string& text) {
  std::string why;
  std::unique_ptr<ipc::Stream> stream = ipc::ConnectToService(endpoint, true, why);
  if (!stream) {
    state.SkipWithError(("connect failed: " + why).c_str());
    return;
  }
  const std::string payload = text + std::string(1, '\0');
  int32_t nextId = 1;
  std::string out;
  auto queueRequest = [&] {
    out += ipc::EncodeFrame(ipc::Frame{ipc::FrameKind::kRequest, 0x80034, nextId++, payload});
  };
  ipc::FrameReader reader(*stream, 64 * 1024);
  std::vector<ipc::Frame> replies;
  size_t nextReply = 0;
  std::deque<Clock::time_point> started;
  Latencies latencies;
  size_t failures = 0;
  latencies.Start();
  for (int i = 0; i < kDepth; ++i) {
    started.push_back(Clock::now());
    queueRequest();
  }
  for (auto _ : state) {
    if (nextReply == replies.size()) {
      failures += !stream->WriteAll(out.data(), out.size(), 20000);
      out.clear();
      replies.clear();
      nextReply = 0;
      if (reader.ReadFramesThatCame(replies) != ipc::ReadResult::kFrame) {
        state.SkipWithError("stand-in connection lost");
        break;
      }
    }
    const ipc::Frame& reply = replies[nextReply++];
    const Clock::time_point now = Clock::now();
    latencies.Add(now - started.front());
    started.pop_front();
    started.push_back(now);
    out += ipc::EncodeFrame(ipc::Frame{ipc::FrameKind::kComplete, 0x80034, reply.id, {}});
    queueRequest();
  }
  latencies.Stop();
  stream.reset();
  latencies.Report(state, failures);
}

}  // namespace
}  // namespace tsy::bench

int main(int argc, char** argv) {
  using namespace tsy::bench;
  BenchProgram program(argc, argv);
  const std::string text = CodecRequestText(), reply = ReplyText();
  if (text.empty() || !program.Serve(AlwaysReply(reply))) return 1;
  const size_t requestBytes = FrameBytes(text), replyBytes = FrameBytes(reply);
  benchmark::RegisterBenchmark("RoundTrip/ipcmessage/16", [&text](benchmark::State& s) {
    IpcRoundTrip(s, text);
  })->UseRealTime();
  benchmark::RegisterBenchmark("RoundTrip/stub_raw/16", [&](benchmark::State& s) {
    StubRoundTrip(s, program.standIns().endpoint(), text);
  })->UseRealTime();
  RegisterRawPingPong("RoundTrip/raw/16", requestBytes, replyBytes, kDepth);
  program.AddFrameBytes(requestBytes, replyBytes);
  return program.Run();
}
