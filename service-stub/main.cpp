// tessaly-service: the stand-in service as a program.
//   tessaly-service --endpoint PATH --scenario FILE [--record FILE] [--service-record DIR] [--console]
// --console: for a caller that starts the program itself, as the tests do: the
// service manager is not asked first.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ipcmessage/stream.h"
#include "platform/process.h"
#include "service-stub/frame_record.h"
#include "service-stub/scenario.h"
#include "service-stub/server.h"
#include "service-stub/service_record.h"
#include "service-stub/service_runner.h"

namespace {

struct Options {
  std::string endpoint;
  std::string scenario;
  std::string record;
  std::string serviceRecord;
  bool console = false;
};

bool ParseOptions(const std::vector<std::string>& args, Options& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--console") {
      options.console = true;
      continue;
    }
    std::string* slot = args[i] == "--endpoint"         ? &options.endpoint
                        : args[i] == "--scenario"       ? &options.scenario
                        : args[i] == "--record"         ? &options.record
                        : args[i] == "--service-record" ? &options.serviceRecord
                                                        : nullptr;
    if (!slot || i + 1 == args.size()) return false;
    *slot = args[++i];
  }
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: tessaly-service --endpoint PATH --scenario FILE [--record FILE] [--service-record DIR] "
               "[--console]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tsy::stub;
  std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  if (!ParseOptions(args, options)) return Usage();
  if (options.endpoint.empty()) {
    bool named = false;
    options.endpoint = tsy::ipc::ServiceEndpoint(named);
  }

  Scenario scenario;
  std::string why;
  if (!options.scenario.empty() && !Scenario::Load(options.scenario, scenario, why)) {
    std::fprintf(stderr, "tessaly-service: %s\n", why.c_str());
    return 1;
  }
  FrameRecord record;
  if (!options.record.empty() && !record.Open(options.record)) {
    std::fprintf(stderr, "tessaly-service: cannot write %s\n", options.record.c_str());
    return 1;
  }
  std::optional<ServiceRecord> serviceRecord;
  if (!options.serviceRecord.empty()) serviceRecord.emplace(options.serviceRecord);

  StubServer server(options.endpoint);
  server.SetResponder([&](const Received& request) { return scenario.Answer(request); });
  // The record file is the program's only record: nothing is kept in memory per frame.
  server.SetRecording(false);
  if (!options.record.empty()) server.SetObserver([&](const Received& frame) { record.Write(frame); });
  bool firstConnection = true;
  server.SetOnConnect([&] {
    if (!firstConnection) return;
    firstConnection = false;
    for (const TimedBroadcast& b : scenario.broadcasts())
      server.Schedule(b.afterMs, [&server, text = b.text] { server.Broadcast(0x80035, text); });
  });

  auto start = [&] {
    if (!server.Start(why)) {
      std::fprintf(stderr, "tessaly-service: %s\n", why.c_str());
      return false;
    }
    if (serviceRecord) {
      std::string program;
      tsy::platform::QueryProcessImagePath(program);
      serviceRecord->WriteLaunch(program, args);
      serviceRecord->WriteState(4);
    }
    return true;
  };
  auto stop = [&] {
    server.Stop();
    if (serviceRecord) serviceRecord->WriteState(1);
  };
  return RunUntilStopped(start, stop, options.console);
}
