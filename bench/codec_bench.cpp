// The codec's work per request and per reply, next to a bare JsonCpp parse and
// FastWriter write of the same texts.
#include <json/json.h>

#include <cstdlib>
#include <memory>

#include "codec_request.h"
#include "harness.h"
#include "sdk/codec/json_codec.h"

namespace tsy::bench {
namespace {

bool Parse(const std::string& text, Json::Value& out) {
  static const Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  return reader->parse(text.data(), text.data() + text.size(), &out, nullptr);
}

// What the dispatcher does before sending: the caller's header completed and
// joined with the body (BuildRequestText runs CompleteCallerHeader).
void CodecRequest(benchmark::State& state) {
  const std::string header = RequestHeader(), body = RequestBody();
  for (auto _ : state) {
    ReplyStatus status;
    std::string text = JsonCodec().BuildRequestText(header.c_str(), body.c_str(), status);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}

void JsonRequest(benchmark::State& state) {
  const std::string wrapped = "{\"header\":" + RequestHeader() + "}", body = RequestBody();
  Json::FastWriter writer;
  for (auto _ : state) {
    Json::Value doc;
    Parse(wrapped, doc);
    std::string text = "{\"header\":" + writer.write(doc["header"]) + ",\"body\":" + body + "}";
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}

void CodecReply(benchmark::State& state) {
  const std::string reply = ReplyText();
  for (auto _ : state) {
    ReplyStatus status;
    char* body = nullptr;
    char* header = nullptr;
    JsonCodec().ParseReply(reply.c_str(), body, header, status);
    std::free(body);
    std::free(header);
  }
  state.SetItemsProcessed(state.iterations());
}

void JsonReply(benchmark::State& state) {
  const std::string reply = ReplyText();
  Json::FastWriter writer;
  for (auto _ : state) {
    Json::Value doc;
    Parse(reply, doc);
    std::string body = writer.write(doc["body"]), header = writer.write(doc["header"]);
    benchmark::DoNotOptimize(body);
    benchmark::DoNotOptimize(header);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace
}  // namespace tsy::bench

int main(int argc, char** argv) {
  using namespace tsy::bench;
  BenchProgram program(argc, argv);
  if (CodecRequestText().empty()) return 1;
  benchmark::RegisterBenchmark("Codec/request/codec", CodecRequest);
  benchmark::RegisterBenchmark("Codec/request/jsoncpp", JsonRequest);
  benchmark::RegisterBenchmark("Codec/reply/codec", CodecReply);
  benchmark::RegisterBenchmark("Codec/reply/jsoncpp", JsonReply);
  return program.Run();
}
