// What a hostile service does to a client process: each case runs the client in
// a child process of its own (public SDK API only, see hostile_clients.h) under a
// watchdog and a resident-memory cap, against a service of this program's own
// that speaks the frame protocol and misbehaves. It reports figures, never a
// verdict: a hang, an abort or a bad figure is a row of the table, not a failure.
//
//   bench_hostile [--quick] [--out FILE.json]
//
// TSY_HOSTILE_VERBOSE=1 prints every line each child reported on stderr.
// Real time throughout (the host test clock is not built into the bench preset).
#include <json/json.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "harness.h"
#include "hostile_clients.h"
#include "hostile_runner.h"
#include "ipcmessage/wire_format.h"
#include "service-stub/server.h"
#include "support/ipc_peers.h"

namespace tsy::bench::hostile {
namespace {

constexpr long kRssCapMiB = 4096;
constexpr int32_t kBroadcastType = 0x80035;

struct Settings {
  bool quick = false;
  std::vector<int> floodWaves{1, 4, 64};
  int broadcasts = 120;
  int broadcastSleepMs = 50;
  int lossRequests = 200;
  int stopRequests = 2000;
  int bound = 60;     // s, per child
  int endBound = 30;  // s, for results to come
  std::vector<std::string> stallCalls{"query", "uninit", "exit"};
};

struct Row {
  std::string kase, figure, value;
};

// The rows of one case, in the order it adds them.
class Rows {
 public:
  explicit Rows(std::string kase) : kase_(std::move(kase)) {}
  void Add(const std::string& figure, const std::string& value) { Add(kase_, figure, value); }
  void Add(const std::string& kase, const std::string& figure, const std::string& value) {
    rows_.push_back({kase, figure, value.empty() ? "-" : value});
  }
  const std::vector<Row>& rows() const { return rows_; }

 private:
  std::string kase_;
  std::vector<Row> rows_;
};

// HostStandIns points the environment at its folder and a child takes the
// environment when it starts: cases that run side by side make their folder and
// start their children under this lock.
std::mutex g_environment;

std::string Mib(long kb) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(kb) / 1024.0);
  return text;
}

std::string Ms(const std::string& ms) { return ms.empty() ? "" : ms + " ms"; }

// A JSON array of zeros, `bytes` long: the largest payload a frame may carry.
std::string ZerosArray(size_t bytes) {
  std::string text = "[0";
  text.reserve(bytes);
  while (text.size() + 3 <= bytes) text += ",0";
  if (text.size() + 2 == bytes) text += ' ';
  return text + "]";
}

// Counts the requests a stand-in receives and calls `at` once when the `n`-th comes.
tsy::stub::StubServer::Observer CountRequests(std::atomic<int>* count, int n, std::function<void()> at) {
  return [count, n, at = std::move(at)](const tsy::stub::Received& frame) {
    if (frame.kind == ipc::FrameKind::kRequest && ++*count == n) at();
  };
}

void Ended(Rows& rows, const Child& child) {
  const ChildResult& r = child.result();
  rows.Add("sent", r.Get("sent"));
  rows.Add("ended once", r.Get("ended_once"));
  rows.Add("ended twice or more", r.Get("ended_twice_or_more"));
  rows.Add("lost", r.Get("lost"));
  rows.Add("codes", r.Get("codes"));
}

// Every request answered with a 16 MiB array; one child per wave.
bool ReplyFlood(const Settings& s, Rows& rows) {
  const std::string reply = ZerosArray(ipc::kMaxPayload);
  for (int n : s.floodWaves) {
    std::unique_lock<std::mutex> environment(g_environment);
    HostStandIns standIns;
    tsy::stub::StubServer server(standIns.endpoint());
    if (!StartService(server, AlwaysReply(reply))) return false;
    Child child({"flood", std::to_string(n), std::to_string(s.endBound)}, s.bound);
    if (!child.Start()) return false;
    environment.unlock();
    WatchAll({&child}, kRssCapMiB);
    const ChildResult& r = child.result();
    const std::string what = std::to_string(n) + " at once: ";
    rows.Add(what + "peak RSS", Mib(r.peakRssKb));
    rows.Add(what + "codes", r.Get("codes"));
    rows.Add(what + "lost", r.Get("lost"));
    rows.Add(what + "results in", Ms(r.Get("results_ms")));
    rows.Add(what + "child", r.Outcome(s.bound, kRssCapMiB));
  }
  return true;
}

// Broadcasts of 16 MiB, back to back, to a client whose callback is slow. A
// string, not an array: what is measured is what the client holds while its
// callback lags, not the cost of parsing (the reply flood has that).
bool BroadcastFlood(const Settings& s, Rows& rows) {
  const std::string text = '"' + std::string(ipc::kMaxPayload - 2, 'b') + '"';
  std::unique_lock<std::mutex> environment(g_environment);
  HostStandIns standIns;
  tsy::stub::StubServer server(standIns.endpoint());
  Child child({"broadcasts", std::to_string(s.broadcasts), std::to_string(s.broadcastSleepMs)}, s.bound);
  std::mutex mu;
  std::condition_variable changed;
  bool answered = false, over = false;
  std::atomic<int> requests{0};
  // The client's first request, once answered, says it is connected and registered.
  server.SetObserver(CountRequests(&requests, 1, [&] {
    std::lock_guard<std::mutex> lock(mu);
    answered = true;
    changed.notify_all();
  }));
  if (!StartService(server, AlwaysReply(ReplyText()))) return false;
  long sendMs = 0;
  std::thread sender([&] {
    {
      std::unique_lock<std::mutex> lock(mu);
      changed.wait(lock, [&] { return answered || over; });
    }
    // After the reply, which the stand-in writes once this observer has returned.
    Sleep(std::chrono::milliseconds(100));
    auto start = Clock::now();
    // Once the child has ended its connection is closed and these fail at once.
    for (int i = 0; i < s.broadcasts && !over; ++i) server.Broadcast(kBroadcastType, text);
    sendMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    Signal(child.control());
  });
  bool started = child.Start();
  environment.unlock();
  if (started) WatchAll({&child}, kRssCapMiB);
  {
    std::lock_guard<std::mutex> lock(mu);
    over = true;
    changed.notify_all();
  }
  sender.join();
  server.Stop();
  if (!started) return false;
  const ChildResult& r = child.result();
  rows.Add("first request (code)", r.Get("first_request_code"));
  rows.Add("broadcasts sent by the service",
           std::to_string(s.broadcasts) + " x 16 MiB string in " + std::to_string(sendMs) + " ms");
  rows.Add("peak RSS", Mib(r.peakRssKb));
  rows.Add("delivered to the callback", r.Get("delivered"));
  rows.Add("deliveries took", Ms(r.Get("delivery_ms")));
  rows.Add("child", r.Outcome(s.bound, kRssCapMiB));
  return true;
}

// Services that take nothing: the time of a synchronous query, of a stop
// and of an exit without a stop, each in its own child, all at once.
bool Stalls(const Settings& s, Rows& rows) {
  struct Stall {
    std::string kase, call;
    std::unique_ptr<HostStandIns> standIns;
    std::unique_ptr<test::UnansweringPeer> neverAccepts;
    std::unique_ptr<test::SilentPeer> neverReads;
    std::unique_ptr<Child> child;
  };
  std::vector<Stall> stalls;
  std::vector<Child*> children;
  {
    std::lock_guard<std::mutex> environment(g_environment);
    for (const char* kase : {"never accepts", "never reads"})
      for (const std::string& call : s.stallCalls) {
        Stall st{kase, call, std::make_unique<HostStandIns>(), nullptr, nullptr, nullptr};
        if (st.kase == "never accepts") {
          st.neverAccepts = std::make_unique<test::UnansweringPeer>(st.standIns->endpoint());
          if (!st.neverAccepts->full()) return false;
        } else {
          st.neverReads = std::make_unique<test::SilentPeer>(st.standIns->endpoint());
          if (!st.neverReads->listening()) return false;
        }
        st.child = std::make_unique<Child>(std::vector<std::string>{"stall", call}, s.bound);
        if (!st.child->Start()) return false;
        children.push_back(st.child.get());
        stalls.push_back(std::move(st));
      }
  }
  WatchAll(children, kRssCapMiB);
  const size_t calls = s.stallCalls.size();
  for (size_t i = 0; i < stalls.size(); ++i) {
    const Stall& st = stalls[i];
    const ChildResult& r = st.child->result();
    std::string figure, value = Ms(r.Get("call_ms"));
    if (st.call == "query") {
      figure = "CheckPermission";
      if (!value.empty()) value += " (" + r.Get("allowed") + ")";
    } else if (st.call == "uninit") {
      figure = "BaseSDKUnInit after a queued request";
    } else {
      figure = "exit(0) without BaseSDKUnInit";
      const std::string at = r.Get("exit_at_ns");
      if (!at.empty() && !r.hung) {
        auto exited = std::chrono::duration_cast<std::chrono::milliseconds>(r.reaped.time_since_epoch()).count();
        value = std::to_string(exited - std::atoll(at.c_str()) / 1000000) + " ms";
      }
    }
    if (r.hung || r.signal != 0 || r.capped)
      value = r.Outcome(s.bound, kRssCapMiB);
    else if (r.exitCode != 0)
      value += " (" + r.Outcome(s.bound, kRssCapMiB) + ")";
    rows.Add(st.kase, figure, value);
    // After the last call of each service, what it did with the client of its first.
    if (i % calls != calls - 1) continue;
    const Stall& first = stalls[i - i % calls];
    if (first.neverAccepts)
      rows.Add(st.kase, "backlog full (connections of the bench's own)", first.neverAccepts->full() ? "yes" : "no");
    else
      rows.Add(st.kase, "connections accepted / bytes left unread",
               std::to_string(first.neverReads->connections.Value()) + " / " +
                   (first.neverReads->WaitForUnread() ? "some" : "none"));
  }
  return true;
}

// Requests without time-out that the service reads, then drops the connection.
bool ConnectionLoss(const Settings& s, Rows& rows) {
  std::unique_lock<std::mutex> environment(g_environment);
  HostStandIns standIns;
  tsy::stub::StubServer server(standIns.endpoint());
  std::atomic<int> requests{0};
  server.SetObserver(CountRequests(&requests, s.lossRequests, [&] { server.DropClients(); }));
  if (!StartService(server, nullptr)) return false;  // it answers nothing
  Child child({"loss", std::to_string(s.lossRequests), std::to_string(s.endBound)}, s.bound);
  if (!child.Start()) return false;
  environment.unlock();
  WatchAll({&child}, kRssCapMiB);
  server.Stop();
  Ended(rows, child);
  rows.Add("requests the service received", std::to_string(requests));
  rows.Add("child", child.result().Outcome(s.bound, kRssCapMiB));
  return true;
}

// Requests without time-out in flight, never answered, then a stop and a start.
bool StopStart(const Settings& s, Rows& rows) {
  std::unique_lock<std::mutex> environment(g_environment);
  HostStandIns standIns;
  tsy::stub::StubServer server(standIns.endpoint());
  Child child({"stop", std::to_string(s.stopRequests), std::to_string(s.endBound)}, s.bound);
  std::atomic<int> requests{0};
  server.SetObserver(CountRequests(&requests, s.stopRequests, [&] { Signal(child.control()); }));
  if (!StartService(server, nullptr)) return false;  // it answers nothing
  if (!child.Start()) return false;
  environment.unlock();
  WatchAll({&child}, kRssCapMiB);
  server.Stop();
  const ChildResult& r = child.result();
  rows.Add("all in flight at the service before the stop", r.Get("service_got_all"));
  rows.Add("BaseSDKUnInit", Ms(r.Get("uninit_ms")));
  rows.Add("BaseSDKInit again", Ms(r.Get("reinit_ms")));
  Ended(rows, child);
  rows.Add("requests the service received, in all", std::to_string(requests));
  rows.Add("child", r.Outcome(s.bound, kRssCapMiB));
  return true;
}

void Print(const Settings& s, const std::vector<Row>& rows) {
  std::printf("hostile service, %s run (child bound %d s, results awaited %d s, resident cap %ld MiB)\n",
              s.quick ? "quick" : "full", s.bound, s.endBound, kRssCapMiB);
  if (s.quick)
    std::printf("quick: one reply-flood wave (1), 12 broadcasts, 200 requests stopped, no CheckPermission\n");
  std::printf("%-30s %-50s %s\n", "case", "figure", "value");
  for (const Row& r : rows) std::printf("%-30s %-50s %s\n", r.kase.c_str(), r.figure.c_str(), r.value.c_str());
  std::fflush(stdout);
}

// In the shape of a Google Benchmark file (context, empty benchmarks) so bench_report
// reads it beside the others; the rows are under "hostile".
bool Write(const Settings& s, const std::vector<Row>& rows, const std::string& path) {
  Json::Value doc;
  doc["context"]["program"] = "bench_hostile";
  doc["context"]["quick"] = s.quick;
  doc["context"]["child_bound_s"] = s.bound;
  doc["context"]["rss_cap_mib"] = static_cast<Json::Int64>(kRssCapMiB);
  doc["benchmarks"] = Json::Value(Json::arrayValue);
  doc["hostile"] = Json::Value(Json::arrayValue);
  for (const Row& r : rows) {
    Json::Value row;
    row["case"] = r.kase;
    row["figure"] = r.figure;
    row["value"] = r.value;
    doc["hostile"].append(row);
  }
  std::ofstream out(path, std::ios::trunc);
  out << doc << "\n";
  return static_cast<bool>(out);
}

int Main(int argc, char** argv) {
  Settings s;
  std::string out;
  s.quick = std::getenv("TSY_BENCH_QUICK") != nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      s.quick = true;
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else {
      std::fprintf(stderr, "usage: bench_hostile [--quick] [--out FILE.json]\n");
      return 2;
    }
  }
  if (s.quick) {
    // The cases that take seconds, smaller; the synchronous query is left out, as
    // it may rightly wait for its whole time-out.
    s.floodWaves = {1};
    s.broadcasts = 12;
    s.stopRequests = 200;
    s.bound = 10;
    s.endBound = 5;
    s.stallCalls = {"uninit", "exit"};
  }
  // A service writing to a child that has ended must not end the bench.
  ::signal(SIGPIPE, SIG_IGN);
  // The floods, which take gigabytes, one after the other; beside them the cases
  // that mostly wait, each on its own thread.
  Rows flood("reply flood"), broadcasts("broadcast flood"), stalls(""), loss("connection loss"),
      stop("stop with requests in flight");
  std::atomic<bool> ok{true};
  std::vector<std::thread> lanes;
  auto fails = [&ok] { ok = false; };
  lanes.emplace_back([&] {
    if (!ReplyFlood(s, flood) || !BroadcastFlood(s, broadcasts)) fails();
  });
  lanes.emplace_back([&] {
    if (!Stalls(s, stalls)) fails();
  });
  lanes.emplace_back([&] {
    if (!ConnectionLoss(s, loss)) fails();
  });
  lanes.emplace_back([&] {
    if (!StopStart(s, stop)) fails();
  });
  for (auto& lane : lanes) lane.join();
  std::vector<Row> rows;
  for (const Rows* r : {&flood, &broadcasts, &stalls, &loss, &stop})
    rows.insert(rows.end(), r->rows().begin(), r->rows().end());
  Print(s, rows);
  if (!out.empty() && !Write(s, rows, out)) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  // Only a bench that could not set its services up fails.
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace tsy::bench::hostile

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
    tsy::bench::hostile::RunClient(std::vector<std::string>(argv + 2, argv + argc));
  return tsy::bench::hostile::Main(argc, argv);
}
