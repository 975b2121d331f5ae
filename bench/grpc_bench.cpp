// The same request and reply bytes as a gRPC unary call over a Unix socket:
// generated stub, callback API, 16 in flight from one client thread, next to the
// bare Unix-socket ping-pong measured in the same process.
#include <grpcpp/grpcpp.h>

#include <array>
#include <memory>

#include "codec_request.h"
#include "echo.grpc.pb.h"
#include "harness.h"

namespace tsy::bench {
namespace {

constexpr int kDepth = 16;

class EchoService final : public tsybench::Echo::Service {
 public:
  explicit EchoService(std::string reply) : reply_(std::move(reply)) {}
  grpc::Status Call(grpc::ServerContext*, const tsybench::Blob*, tsybench::Blob* out) override {
    out->set_data(reply_);
    return grpc::Status::OK;
  }

 private:
  std::string reply_;
};

struct Slot {
  // gRPC may still hold a context briefly after the completion: reused only
  // several calls later.
  std::array<std::unique_ptr<grpc::ClientContext>, 4> contexts;
  size_t turn = 0;
  tsybench::Blob request;
  tsybench::Blob reply;
};

void GrpcRoundTrip(benchmark::State& state, const std::string& target, const std::string& text) {
  auto channel = grpc::CreateChannel(target, grpc::InsecureChannelCredentials());
  auto stub = tsybench::Echo::NewStub(channel);
  Completions done;
  std::vector<Slot> slots(kDepth);
  for (auto& slot : slots) slot.request.set_data(text);
  RunInFlight(state, kDepth, done, [&](int index) {
    Slot& slot = slots[static_cast<size_t>(index)];
    auto& context = slot.contexts[slot.turn++ % slot.contexts.size()];
    context = std::make_unique<grpc::ClientContext>();
    stub->async()->Call(context.get(), &slot.request, &slot.reply, [&done, index](grpc::Status status) {
      done.Push(index, status.ok());
    });
  });
}

}  // namespace
}  // namespace tsy::bench

int main(int argc, char** argv) {
  using namespace tsy::bench;
  BenchProgram program(argc, argv);  // its stand-ins only for their private folder
  const std::string target = "unix:" + program.standIns().root() + "/ipc/grpc.sock";
  const std::string reply = ReplyText();
  EchoService service(reply);
  grpc::ServerBuilder builder;
  builder.AddListeningPort(target, grpc::InsecureServerCredentials());
  builder.RegisterService(&service);
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  if (!server) {
    fprintf(stderr, "gRPC server did not start at %s\n", target.c_str());
    return 1;
  }
  const std::string text = CodecRequestText();
  if (text.empty()) return 1;
  const size_t requestBytes = FrameBytes(text), replyBytes = FrameBytes(reply);
  benchmark::RegisterBenchmark("RoundTrip/grpc/16", [&](benchmark::State& s) {
    GrpcRoundTrip(s, target, text);
  })->UseRealTime();
  RegisterRawPingPong("RoundTrip/raw/16", requestBytes, replyBytes, kDepth);
  const int code = program.Run();
  server->Shutdown();
  return code;
}
