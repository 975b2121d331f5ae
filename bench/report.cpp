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
// The runs of bench_flood, one per time-out.
Json::Value g_flood(Json::arrayValue);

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
  for (const auto& row : doc["flood"]) g_flood.append(row);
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

// A figure, or "n/a" where it was not measured.
std::string Figure(double value, const char* format) {
  if (std::isnan(value)) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// One row of the round-trip table: `run` beside the floor `raw` of its own process.
void Row(const char* what, const std::string& run, const std::string& raw) {
  const double p50 = Get(run, "p50_us"), rate = Get(run, "items_per_second");
  std::printf("%-30s %9s %9s %10s %8s %8s %8s %9s\n", what, Figure(p50, "%.1f").c_str(),
              Figure(Get(run, "p99_us"), "%.1f").c_str(), Figure(rate, "%.0f").c_str(),
              raw.empty() ? "" : Figure(p50 / Get(raw, "p50_us"), "%.2fx").c_str(),
              raw.empty() ? "" : Figure(rate / Get(raw, "items_per_second"), "%.3fx").c_str(),
              Figure(Get(run, "ctx_switches_per_req"), "%.2f").c_str(),
              Figure(Get(run, "syscalls_per_req"), "%.1f").c_str());
}

void Flood(const Json::Value& f) {
  const int timeoutMs = f["timeout_ms"].asInt();
  const double queueS = f["queue_s"].asDouble();
  const bool finished = f["finished"].asBool();
  std::printf("flood %d x %d SendRequestAsyn, time-out %d ms, answered after %d ms:\n", f["threads"].asInt(),
              f["per_thread"].asInt(), timeoutMs, f["answer_delay_ms"].asInt());
  std::printf("  queued %s of %s in %.2f s  goal < 10 s: %s\n", f["queued"].asString().c_str(),
              f["total"].asString().c_str(), queueS,
              f["queued"].asUInt64() == f["total"].asUInt64() && queueS < 10 ? "goal holds" : "goal missed");
  if (finished)
    std::printf("  all ended %.2f s after the first was queued\n", f["end_s"].asDouble());
  else
    std::printf("  not finished: %s still pending when the %s s bound passed\n", f["not_ended"].asString().c_str(),
                f["bound_s"].asString().c_str());
  std::printf("  success %s, time-out %s, other codes [%s], ended twice %s; the service received %s\n",
              f["success"].asString().c_str(), f["timed_out"].asString().c_str(), f["other"].asCString(),
              f["ended_twice"].asString().c_str(), f["received"].asString().c_str());
  const uint64_t inTime = f["answered_in_time"].asUInt64(), inTimeOk = f["answered_in_time_succeeded"].asUInt64();
  // A reply past the time-out still wins when it comes before the watcher's next pass.
  if (timeoutMs != 0)
    std::printf("  succeeded with an answer due after the time-out: %llu\n",
                static_cast<unsigned long long>(f["success"].asUInt64() - inTimeOk));
  const bool allOk = timeoutMs != 0 || f["success"].asUInt64() == f["total"].asUInt64();
  std::printf("  answered within the time-out (and before the run stopped) %llu, of them succeeded %llu"
              "  goal: %s: %s\n",
              static_cast<unsigned long long>(inTime), static_cast<unsigned long long>(inTimeOk),
              timeoutMs == 0 ? "all succeed" : "every one answered in time succeeds",
              finished && inTime == inTimeOk && allOk && f["ended_twice"].asUInt64() == 0 ? "goal holds"
                                                                                          : "goal missed");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) Load(argv[i]);
  const std::string sdk = "RoundTrip/sdk_async/16/real_time", raw = "RoundTrip/raw/16/real_time";
  const std::string ipc = "RoundTrip/ipcmessage/16/real_time", stub = "RoundTrip/stub_raw/16/real_time";
  const std::string grpc = "RoundTrip/grpc/16/real_time";
  // Each program measures its own floor; every ratio uses the one of its process.
  const std::string rawSdk = "sdk:" + raw, rawIpc = "ipc:" + raw, rawGrpc = "grpc:" + raw;

  const std::string sdk1 = "RoundTrip/sdk_async/1/real_time", sync = "RoundTrip/sdk_sync/1/real_time";
  const std::string raw1 = "sdk:RoundTrip/raw/1/real_time";

  // Every latency is taken where the floor's is: on the client's thread, the
  // reply in hand. Each case is set beside the floor of its own process.
  std::printf("%-30s %9s %9s %10s %8s %8s %8s %9s\n", "round trip", "p50 us", "p99 us", "req/s", "p50/flr",
              "rps/flr", "ctx/req", "sysc/req");
  Row("raw floor, 16 in flight", rawIpc, "");
  Row("raw floor, 1 in flight", raw1, "");
  Row("stand-in, bare client, 16", stub, rawIpc);
  Row("IPC only, 16", ipc, rawIpc);
  Row("SDK async, 16", sdk, rawSdk);
  Row("SDK async, 1", sdk1, raw1);
  Row("SendRequest", sync, raw1);
  Row("gRPC unary over UDS, 16", grpc, rawGrpc);
  Row("(raw floor of the SDK run)", rawSdk, "");
  Row("(raw floor of the gRPC run)", rawGrpc, "");

  Ratio("IPC only 16 p50 / raw", Get(ipc, "p50_us"), Get(rawIpc, "p50_us"), "us", 2.0);
  Ratio("SDK async 16 req/s / raw", Get(sdk, "items_per_second"), Get(rawSdk, "items_per_second"), "/s", 0.10,
        false);
  Ratio("SDK async 16 p50 / raw", Get(sdk, "p50_us"), Get(rawSdk, "p50_us"), "us", 8);
  Ratio("SDK async 1 p50 / raw", Get(sdk1, "p50_us"), Get(raw1, "p50_us"), "us", 3);
  Ratio("SendRequest p50 / raw", Get(sync, "p50_us"), Get(raw1, "p50_us"), "us", 3);
  Ratio("SDK async 16 p50 / gRPC", Get(sdk, "p50_us"), Get(grpc, "p50_us"), "us", 0.6);
  Ratio("SDK async 16 req/s / gRPC", Get(sdk, "items_per_second"), Get(grpc, "items_per_second"), "/s", 1.5, false);
  // The same two, each first divided by its own process's floor, which takes out
  // how busy the machine was while each program ran.
  Ratio("SDK async 16 p50 / gRPC, by their floors", Get(sdk, "p50_us") / Get(rawSdk, "p50_us"),
        Get(grpc, "p50_us") / Get(rawGrpc, "p50_us"), "x floor");
  Ratio("SDK async 16 req/s / gRPC, by their floors", Get(sdk, "items_per_second") / Get(rawSdk, "items_per_second"),
        Get(grpc, "items_per_second") / Get(rawGrpc, "items_per_second"), "x floor");

  // The service check made before every request, against the time one request
  // takes at 16 in flight (1 / req/s) and against a synchronous call.
  const double checkUs = Get("ServiceCheck/IsTsyAvailable", "real_time") / 1000.0;
  Ratio("service check share of an async request", checkUs, 1e6 / Get(sdk, "items_per_second"), "us");
  Ratio("service check share of SendRequest p50", checkUs, Get(sync, "p50_us"), "us");

  for (int threads : {1, 8})
    for (int bytes : {100, 400}) {
      const std::string tail = "/" + std::to_string(bytes) + "/real_time/threads:" + std::to_string(threads);
      const std::string what = std::to_string(threads) + " thread(s), " + std::to_string(bytes) + " B";
      Ratio("TSYLOGI / spdlog rotating, " + what, Get("Logging/tsylogi" + tail, "items_per_second"),
            Get("Logging/spdlog_own" + tail, "items_per_second"), "lines/s", 0.95, false);
      Ratio("library sink alone / spdlog rotating, " + what, Get("Logging/tsy_sink" + tail, "items_per_second"),
            Get("Logging/spdlog_own" + tail, "items_per_second"), "lines/s");
    }

  Ratio("codec request text / bare JsonCpp", Get("Codec/request/codec", "items_per_second"),
        Get("Codec/request/jsoncpp", "items_per_second"), "/s");
  Ratio("codec header read, the caller's part / bare JsonCpp", Get("Codec/request/prepare", "items_per_second"),
        Get("Codec/request/jsoncpp", "items_per_second"), "/s");
  Ratio("codec request text, the dispatcher's part / bare JsonCpp",
        Get("Codec/request/from_prepared", "items_per_second"), Get("Codec/request/jsoncpp", "items_per_second"),
        "/s");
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

  for (const auto& f : g_flood) Flood(f);

  if (!g_hostile.empty()) std::printf("hostile service: figures only, no goals (bench_hostile)\n");
  for (const auto& row : g_hostile)
    std::printf("hostile %-30s %-50s %s\n", row["case"].asCString(), row["figure"].asCString(),
                row["value"].asCString());
  return 0;
}
