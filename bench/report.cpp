// Reads the JSON results of the benchmark programs and prints one line per ratio:
// each figure next to the baseline measured in the same run, medians when the
// programs ran with repetitions.
//   bench_report RESULT.json...
#include <json/json.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

// run name (and label:run name) -> counters and times of its median (or its single run).
std::map<std::string, Json::Value> g_runs;
// The rows of bench_hostile, which reports figures with no baseline.
Json::Value g_hostile(Json::arrayValue);

// `label` (the file's name without ".json") tells apart runs of one name made by
// several programs: each program's own floor.
void Load(const std::string& path) {
  std::string label = path.substr(path.find_last_of('/') + 1);
  label = label.substr(0, label.find('.'));
  std::ifstream in(path);
  Json::Value doc;
  Json::CharReaderBuilder builder;
  builder["allowSpecialFloats"] = true;  // the cv of a counter that is always 0
  std::string errors;
  if (!Json::parseFromStream(builder, in, &doc, &errors)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), errors.c_str());
    return;
  }
  for (const auto& row : doc["hostile"]) g_hostile.append(row);
  for (const auto& b : doc["benchmarks"]) {
    const std::string run = b["run_name"].asString();
    const std::string aggregate = b.get("aggregate_name", "").asString();
    if (b.get("error_occurred", false).asBool()) continue;
    if (aggregate == "median" || (aggregate.empty() && !g_runs.count(label + ":" + run))) {
      g_runs[run] = b;
      g_runs[label + ":" + run] = b;
    }
  }
}

double Get(const std::string& run, const char* field) {
  auto it = g_runs.find(run);
  if (it == g_runs.end() || !it->second.isMember(field)) return NAN;
  return it->second[field].asDouble();
}

const char* Verdict(double ratio, double goal, bool atMost) {
  if (std::isnan(ratio)) return "not measured";
  return (atMost ? ratio <= goal : ratio >= goal) ? "goal holds" : "goal missed";
}

// figure / baseline, with an optional goal (ratio at most, or at least, `goal`).
void Ratio(const std::string& what, double figure, double baseline, const char* unit, double goal = NAN,
           bool atMost = true) {
  double ratio = figure / baseline;
  std::printf("ratio %-44s %7.2fx  (%.4g vs %.4g %s)", what.c_str(), ratio, figure, baseline, unit);
  if (!std::isnan(goal)) std::printf("  goal %s%.2gx: %s", atMost ? "<=" : ">=", goal, Verdict(ratio, goal, atMost));
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) Load(argv[i]);
  const std::string sdk = "RoundTrip/sdk_async/16/real_time", raw = "RoundTrip/raw/16/real_time";
  const std::string ipc = "RoundTrip/ipcmessage/16/real_time", stub = "RoundTrip/stub_raw/16/real_time";
  const std::string grpc = "RoundTrip/grpc/16/real_time";
  // Each program measures its own floor; every ratio uses the one of its process.
  const std::string rawSdk = "sdk:" + raw, rawIpc = "ipc:" + raw, rawGrpc = "grpc:" + raw;

  Ratio("round trip p50, SDK async / raw", Get(sdk, "p50_us"), Get(rawSdk, "p50_us"), "us", 3);
  Ratio("round trip p99, SDK async / raw", Get(sdk, "p99_us"), Get(rawSdk, "p99_us"), "us");
  Ratio("round trip req/s, SDK async / raw", Get(sdk, "items_per_second"), Get(rawSdk, "items_per_second"), "/s");
  Ratio("round trip p50, ipcmessage / raw", Get(ipc, "p50_us"), Get(rawIpc, "p50_us"), "us", 1.5);
  Ratio("round trip p99, ipcmessage / raw", Get(ipc, "p99_us"), Get(rawIpc, "p99_us"), "us");
  Ratio("round trip req/s, ipcmessage / raw", Get(ipc, "items_per_second"), Get(rawIpc, "items_per_second"), "/s");
  Ratio("round trip p50, bare client to stand-in / raw", Get(stub, "p50_us"), Get(rawIpc, "p50_us"), "us");
  Ratio("round trip p50, gRPC / raw", Get(grpc, "p50_us"), Get(rawGrpc, "p50_us"), "us");
  Ratio("round trip p99, gRPC / raw", Get(grpc, "p99_us"), Get(rawGrpc, "p99_us"), "us");
  Ratio("round trip p50, SDK async / gRPC", Get(sdk, "p50_us"), Get(grpc, "p50_us"), "us", 1);
  Ratio("round trip p99, SDK async / gRPC", Get(sdk, "p99_us"), Get(grpc, "p99_us"), "us");
  Ratio("round trip req/s, SDK async / gRPC", Get(sdk, "items_per_second"), Get(grpc, "items_per_second"), "/s",
        1, false);
  Ratio("round trip p50, ipcmessage / gRPC", Get(ipc, "p50_us"), Get(grpc, "p50_us"), "us");

  // The service check made before every request, against the time one request
  // takes at 16 in flight (1 / req/s) and against a synchronous call.
  const double checkUs = Get("ServiceCheck/IsTsyAvailable", "real_time") / 1000.0;
  Ratio("service check share of an async request", checkUs, 1e6 / Get(sdk, "items_per_second"), "us");
  const std::string sync = "RoundTrip/sdk_sync/1/real_time";
  Ratio("service check share of SendRequest p50", checkUs, Get(sync, "p50_us"), "us");
  Ratio("SendRequest p50 / raw ping-pong", Get(sync, "p50_us"), Get("sdk:RoundTrip/raw/1/real_time", "p50_us"), "us");
  Ratio("SendRequest p99 / raw ping-pong", Get(sync, "p99_us"), Get("sdk:RoundTrip/raw/1/real_time", "p99_us"), "us");

  for (int threads : {1, 8})
    for (int bytes : {100, 400}) {
      const std::string tail = "/" + std::to_string(bytes) + "/real_time/threads:" + std::to_string(threads);
      const std::string what = std::to_string(threads) + " thread(s), " + std::to_string(bytes) + " B";
      Ratio("TSYLOGI / spdlog rotating, " + what, Get("Logging/tsylogi" + tail, "items_per_second"),
            Get("Logging/spdlog_own" + tail, "items_per_second"), "lines/s", 0.9, false);
      Ratio("library sink alone / spdlog rotating, " + what, Get("Logging/tsy_sink" + tail, "items_per_second"),
            Get("Logging/spdlog_own" + tail, "items_per_second"), "lines/s");
    }

  Ratio("codec request text / bare JsonCpp", Get("Codec/request/codec", "items_per_second"),
        Get("Codec/request/jsoncpp", "items_per_second"), "/s");
  Ratio("codec ParseReply / bare JsonCpp", Get("Codec/reply/codec", "items_per_second"),
        Get("Codec/reply/jsoncpp", "items_per_second"), "/s");

  // The scale runs, by pending count.
  const std::string scale = "Scale/pending/";
  std::map<int, Json::Value> byCount;
  for (const auto& [run, b] : g_runs)
    if (run.rfind(scale, 0) == 0) byCount[std::atoi(run.c_str() + scale.size())] = b;
  if (byCount.count(0)) {
    const Json::Value& idle = byCount[0];
    for (const auto& [n, b] : byCount) {
      const std::string pending = std::to_string(n) + " pending";
      Ratio("CPU per wall second, " + pending + " / 0", b["cpu_ms_per_s"].asDouble(),
            idle["cpu_ms_per_s"].asDouble(),
            ("ms/s; busiest thread " + std::to_string(b["busiest_thread_ms_per_s"].asDouble()).substr(0, 5) +
             " ms/s; never sent " + b["never_sent"].asString())
                .c_str());
      Ratio("SendRequest p50, " + pending + " / 0", b["p50_us"].asDouble(), idle["p50_us"].asDouble(), "us");
    }
  }
  if (byCount.count(1000) && byCount.count(10000))
    Ratio("queue and send one request, 1k->10k / 0->1k pending", byCount[10000]["fill_us_per_request"].asDouble(),
          byCount[1000]["fill_us_per_request"].asDouble(), "us");

  if (!g_hostile.empty()) std::printf("hostile service: figures only, no goals (bench_hostile)\n");
  for (const auto& row : g_hostile)
    std::printf("hostile %-30s %-50s %s\n", row["case"].asCString(), row["figure"].asCString(),
                row["value"].asCString());
  return 0;
}
