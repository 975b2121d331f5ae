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

// A request's text in one call: the caller's header read and completed, then
// joined with the body.
void CodecRequest(benchmark::State& state) {
  const std::string header = RequestHeader(), body = RequestBody();
  for (auto _ : state) {
    ReplyStatus status;
    std::string text = JsonCodec().BuildRequestText(header.c_str(), body.c_str(), status);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}

// The same work as the library splits it: the header is read once on the caller's
// thread when the request is made, and the dispatcher only builds the text.
void CodecRequestPrepare(benchmark::State& state) {
  const std::string header = RequestHeader();
  for (auto _ : state) {
    RequestInfo info;
    PreparedHeader prepared;
    JsonCodec().PrepareCallerHeader(header, info, prepared);
    benchmark::DoNotOptimize(prepared);
  }
  state.SetItemsProcessed(state.iterations());
}

void CodecRequestFromPrepared(benchmark::State& state) {
  RequestInfo info;
  PreparedHeader prepared;
  JsonCodec().PrepareCallerHeader(RequestHeader(), info, prepared);
  const std::string body = RequestBody();
  for (auto _ : state) {
    ReplyStatus status;
    std::string text = JsonCodec().BuildRequestText(prepared, body.c_str(), status);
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
  benchmark::RegisterBenchmark("Codec/request/prepare", CodecRequestPrepare);
  benchmark::RegisterBenchmark("Codec/request/from_prepared", CodecRequestFromPrepared);
  benchmark::RegisterBenchmark("Codec/request/jsoncpp", JsonRequest);
  benchmark::RegisterBenchmark("Codec/reply/codec", CodecReply);
  benchmark::RegisterBenchmark("Codec/reply/jsoncpp", JsonReply);
  return program.Run();
}
