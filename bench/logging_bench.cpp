// TSYLOGI lines per second into the process log's rotating sink, next to spdlog's
// own rotating_file_sink_mt with the same pattern, limit and file count, writing
// the same line into the same folder.
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>

#include "harness.h"
#include "logging/rotating_file_sink.h"
#include "tessaly/logging.h"

namespace fs = std::filesystem;

namespace tsy::bench {
namespace {

constexpr int kLimitMB = 10;
constexpr int kFiles = 3;
const char kPattern[] = "%Y-%m-%d %H:%M:%S,%e[%t] [%l] %n - %v";
const std::string kTag = "bench";

std::shared_ptr<spdlog::logger> g_own;
// The library's sink under a plain spdlog logger: tells the sink's share from the
// logging call's.
std::shared_ptr<spdlog::logger> g_sinkOnly;

std::string Text(int64_t bytes) { return std::string(static_cast<size_t>(bytes), 'x'); }

void Tsylogi(benchmark::State& state) {
  const std::string text = Text(state.range(0));
  for (auto _ : state) TSYLOGI(kTag, text);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) FlushTsyLogFile();
}

void SpdlogOwn(benchmark::State& state) {
  // The line TSYLOGI writes: "[tag]text".
  const std::string line = "[" + kTag + "]" + Text(state.range(0));
  for (auto _ : state) g_own->log(spdlog::level::info, spdlog::string_view_t(line));
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) g_own->flush();
}

void TsySink(benchmark::State& state) {
  const std::string line = "[" + kTag + "]" + Text(state.range(0));
  for (auto _ : state) g_sinkOnly->log(spdlog::level::info, spdlog::string_view_t(line));
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) g_sinkOnly->flush();
}

std::shared_ptr<spdlog::logger> MakeLogger(const std::string& name, spdlog::sink_ptr sink) {
  auto logger = std::make_shared<spdlog::logger>(name, std::move(sink));
  logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(kPattern, spdlog::pattern_time_type::local, "\r\n"));
  logger->set_level(spdlog::level::info);
  logger->flush_on(spdlog::level::err);
  return logger;
}

}  // namespace
}  // namespace tsy::bench

int main(int argc, char** argv) {
  using namespace tsy::bench;
  BenchProgram program(argc, argv);
  const HostStandIns& standIns = program.standIns();
  initTsyLog(kLimitMB, kFiles);
  TSYLOGI(kTag, "start");
  FlushTsyLogFile();
  fs::path processLog;
  for (const auto& entry : fs::recursive_directory_iterator(standIns.root()))
    if (entry.path().extension() == ".log") processLog = entry.path();
  if (processLog.empty()) {
    fprintf(stderr, "the process log was not made under %s\n", standIns.root().c_str());
    return 1;
  }
  // Same folder, same logger name (the process name), so the lines match byte for byte.
  const std::string name = processLog.stem().string();
  const size_t limit = static_cast<size_t>(kLimitMB) << 20;
  g_own = MakeLogger(name, std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                               (processLog.parent_path() / ("own-" + name + ".log")).string(), limit, kFiles));
  g_sinkOnly = MakeLogger(name, std::make_shared<tsy::logging::rotating_file_sink_mt>(
                                    (processLog.parent_path() / ("snk-" + name + ".log")).string(), limit, kFiles));

  for (int threads : {1, 8}) {
    for (int bytes : {100, 400}) {
      benchmark::RegisterBenchmark("Logging/tsylogi", Tsylogi)->Arg(bytes)->Threads(threads)->UseRealTime();
      benchmark::RegisterBenchmark("Logging/spdlog_own", SpdlogOwn)->Arg(bytes)->Threads(threads)->UseRealTime();
      benchmark::RegisterBenchmark("Logging/tsy_sink", TsySink)->Arg(bytes)->Threads(threads)->UseRealTime();
    }
  }
  const int code = program.Run();
  g_own.reset();
  g_sinkOnly.reset();
  return code;
}
