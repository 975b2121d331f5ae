// A service that misbehaves, as a client application sees it through the exports:
// one that dies and comes back, answers late, twice or to ids it never got, and one
// that never answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "fault/service_process.h"
#include "sdk/sdk_fixture.h"

using ::testing::HasSubstr;

namespace tsy::test {
namespace {

// One request's results, counted; OnResult for a request must come exactly once.
class Counted final : public BaseSDKCallBack {
 public:
  explicit Counted(ResultRecorder& all) : all_(all) {}
  void OnResult(int code, const char* codeText, const char* header, const char* body) override {
    lastCode = code;
    ++calls;
    all_.OnResult(code, codeText, header, body);
  }
  std::atomic<int> calls{0};
  std::atomic<int> lastCode{-1};

 private:
  ResultRecorder& all_;
};

std::vector<std::unique_ptr<Counted>> MakeCallbacks(ResultRecorder& all, size_t n) {
  std::vector<std::unique_ptr<Counted>> out;
  for (size_t i = 0; i < n; ++i) out.push_back(std::make_unique<Counted>(all));
  return out;
}

void ExpectEachOnce(const std::vector<std::unique_ptr<Counted>>& callbacks) {
  for (size_t i = 0; i < callbacks.size(); ++i) EXPECT_EQ(callbacks[i]->calls.load(), 1) << "request " << i;
}

class ServiceFault : public SdkTest {
 protected:
  // tessaly-service as its own process at the fixture's endpoint: "hold" requests
  // get no reply, the rest get kOkReply.
  bool SpawnService() {
    const std::string scenario = (dir / "scenario.json").string();
    WriteFile(scenario, R"({"rules": [{"match": {"srv_name": "hold"}, "reply": null}],
                            "default_reply": )" + std::string("\"") + EscapedOk() + "\"}");
    return service_.Start(TSY_SERVICE_EXE, {"--endpoint", serviceEndpoint, "--scenario", scenario, "--console"},
                          serviceEndpoint);
  }

  // Kills the service at once, as a crash would end it.
  void KillService() { ASSERT_TRUE(service_.Kill()); }

  // A test that stopped half-way leaves no service running behind it.
  ServiceProcess service_;

  static std::string EscapedOk() {
    std::string out;
    for (char c : kOkReply) {
      if (c == '"') out += '\\';
      out += c;
    }
    return out;
  }
};

TEST_F(ServiceFault, ServiceKilledAmidAThousandRequestsAndStartedAgain) {
  server->Stop();  // the fixture's in-process service gives way to the real process
  ASSERT_TRUE(SpawnService());
  BaseSDKInit();

  const size_t kRequests = LoadSize(1000);
  // Far beyond what a slow machine takes to answer: the time-outs below come from
  // the test clock, not from waiting.
  constexpr int kLimitMs = 30000;
  ResultRecorder all;
  auto callbacks = MakeCallbacks(all, kRequests);
  std::thread sender([&] {
    for (size_t i = 0; i < kRequests; ++i)
      SendRequestAsyn(CallerHeader(i % 2 ? "hold" : "S").c_str(), "{}", callbacks[i].get(), kLimitMs);
  });
  // Some replies are in, others in flight or not yet sent when the service dies.
  ASSERT_TRUE(all.WaitFor(kRequests / 10));
  KillService();
  sender.join();

  // Nothing answers what was lost: the time-outs end the rest.
  tsy_test_clock_advance(kLimitMs + 100);
  ASSERT_TRUE(all.WaitFor(kRequests)) << all.count();
  size_t replied = 0;
  for (const auto& c : callbacks) {
    EXPECT_THAT(c->lastCode.load(), ::testing::AnyOf(0, 9002, 9003));
    if (c->lastCode == 0) ++replied;
  }
  EXPECT_GE(replied, kRequests / 10);
  EXPECT_LT(replied, kRequests / 2 + 1);  // no "hold" request was ever answered

  ASSERT_TRUE(SpawnService());
  ResultRecorder after;
  auto later = MakeCallbacks(after, 20);
  for (auto& c : later) SendRequestAsyn(CallerHeader().c_str(), "{}", c.get(), kLimitMs);
  ASSERT_TRUE(after.WaitFor(later.size()));
  for (const auto& r : after.results()) EXPECT_EQ(r.code, 0) << r.header;

  BaseSDKUnInit();  // no library thread is left to call again
  ExpectEachOnce(callbacks);
  ExpectEachOnce(later);
}

TEST_F(ServiceFault, InitAndUnInitCycledWhileOthersSend) {
  // Requests of "hold" are never answered, "{" fails to build on the dispatcher,
  // the rest are answered at once.
  respond = [](const stub::Received& request) {
    stub::Response r;
    if (request.text.find("\"srv_name\":\"hold\"") == std::string::npos) r.reply = kOkReply;
    return r;
  };
  // A result the dispatcher gives (the bad header) runs on a dispatcher thread: two
  // such results running at once on two threads would mean two dispatchers.
  std::atomic<int> inDispatcherResult{0};
  std::atomic<bool> overlapped{false};
  std::atomic<int> dispatcherResults{0};
  ResultRecorder all;
  all.onResult = [&](const Result& r) {
    if (r.code != 9000) return;
    if (++inDispatcherResult > 1) overlapped = true;
    ++dispatcherResults;
    for (int i = 0; i < 50; ++i) std::this_thread::yield();  // widen the window
    --inDispatcherResult;
  };

  constexpr int kThreads = 4;
  const int kPerThread = static_cast<int>(LoadSize(150));
  constexpr int kLimitMs = 1000;
  auto callbacks = MakeCallbacks(all, kThreads * kPerThread);
  const int kCycles = static_cast<int>(LoadSize(100));
  std::atomic<int> cycles{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Spread over the cycles, so requests meet starts, stops and the gaps between.
        while (cycles.load() < i * kCycles / kPerThread) std::this_thread::yield();
        const char* kinds[] = {"S", "hold", nullptr};
        const char* kind = kinds[i % 3];
        std::string header = kind ? CallerHeader(kind) : "{";
        SendRequestAsyn(header.c_str(), "{}", callbacks[t * kPerThread + i].get(), kLimitMs);
      }
    });
  }
  // Each start's dispatcher goes through the queue as far as a request of our own,
  // which it has to answer before this thread stops it again.
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    BaseSDKInit();
    ResultRecorder probe;
    SendRequest(CallerHeader().c_str(), "{}", &probe);
    EXPECT_EQ(probe.count(), 1u);
    BaseSDKUnInit();
    ++cycles;
  }
  for (auto& s : senders) s.join();

  // Requests outlive a stop: the next start sends them (past our probe, every one),
  // or their time-out ends them.
  BaseSDKInit();
  ResultRecorder probe;
  SendRequest(CallerHeader().c_str(), "{}", &probe);
  tsy_test_clock_advance(kLimitMs + 100);
  ASSERT_TRUE(all.WaitFor(callbacks.size())) << all.count();
  BaseSDKUnInit();
  ExpectEachOnce(callbacks);
  EXPECT_FALSE(overlapped.load());
  EXPECT_GT(dispatcherResults.load(), 0) << "nothing to tell the dispatchers by";
  // 9002: in flight at a stop, given up by the IPC library.
  for (const auto& r : all.results()) EXPECT_THAT(r.code, ::testing::AnyOf(0, 9000, 9002, 9003)) << r.header;
}

TEST_F(ServiceFault, SlowDoubleAndStrayRepliesCompleteEachRequestOnce) {
  const std::string second =
      R"({"header":{"status_code":"0","error_code":"0","error_reason":"success"},"body":{"answer":43}})";
  ResultRecorder seconds;  // one entry per second reply sent
  std::atomic<size_t> doubled{0};
  // Off for the probe: a second reply scheduled for it could outlive this test.
  std::atomic<bool> doubling{true};
  respond = [&](const stub::Received& request) {
    stub::Response r;
    r.reply = kOkReply;
    switch (static_cast<uint32_t>(request.id) % 3) {
      case 0: r.delayMs = 100; break;  // slow, well within the limit
      case 1:  // twice: the second one comes after the first
        if (!doubling) break;
        // The first goes out here, before the second is scheduled: left to the
        // server, a loaded machine could let the second overtake it.
        server->Reply(request.id, kOkReply);
        r.reply.reset();
        server->Schedule(20, [this, id = request.id, second, &seconds] {
          server->Reply(id, second);
          seconds.OnResult(0, "", "", "");
        });
        ++doubled;
        break;
      default: break;
    }
    return r;
  };
  BaseSDKInit();
  ResultRecorder all;
  auto callbacks = MakeCallbacks(all, 30);
  for (auto& c : callbacks) SendRequestAsyn(CallerHeader().c_str(), "{}", c.get(), 5000);
  // Replies to ids the client never sent, between the others.
  for (int32_t stray : {0, -1, 0x7fffffff, 424242})
    server->SendRaw(ipc::EncodeFrame(ipc::Frame{ipc::FrameKind::kReply, kRequestType, stray, kOkReply}));
  ASSERT_TRUE(all.WaitFor(callbacks.size()));
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kComplete, callbacks.size()));
  ASSERT_TRUE(seconds.WaitFor(doubled));
  ResultRecorder probe;  // read after every second reply, on the same connection
  doubling = false;
  SendRequest(CallerHeader().c_str(), "{}", &probe);
  ASSERT_EQ(probe.count(), 1u);
  EXPECT_EQ(probe.results()[0].code, 0);
  BaseSDKUnInit();
  ExpectEachOnce(callbacks);
  for (const auto& r : all.results()) {
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.body, R"({"answer":42})" "\n");
  }
}

TEST_F(ServiceFault, AServiceThatNeverRepliesTimesEachRequestOutOnceAtItsLimit) {
  std::atomic<bool> answer{false};
  respond = [&](const stub::Received&) {
    stub::Response r;
    if (answer) r.reply = kOkReply;
    return r;
  };
  BaseSDKInit();
  ResultRecorder all;
  const uint32_t limits[] = {1000, 2000, 3000};
  auto callbacks = MakeCallbacks(all, 3);
  const auto sentAt = std::chrono::steady_clock::now();  // just before the requests' start ticks
  for (size_t i = 0; i < 3; ++i) SendRequestAsyn(CallerHeader().c_str(), "{}", callbacks[i].get(), static_cast<int>(limits[i]));
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, 3));
  auto requests = Requests();

  // The tick count runs on in real time as well; the test clock moves it the rest.
  uint32_t advanced = 0;
  auto tickNow = [&] {
    return advanced + static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - sentAt)
                                                .count());
  };
  auto moveTo = [&](uint32_t tick) {
    uint32_t now = tickNow();
    if (tick > now) {
      tsy_test_clock_advance(tick - now);
      advanced += tick - now;
    }
  };
  for (size_t i = 0; i < 3; ++i) {
    // Short of the limit, a watcher pass and more goes by and the request stays;
    // past it, the request ends within a pass, and only that one.
    moveTo(limits[i] - 200);
    EXPECT_FALSE(all.WaitFor(i + 1, 60)) << "request " << i << " ended early";
    moveTo(limits[i] + 10);
    const auto crossed = std::chrono::steady_clock::now();
    ASSERT_TRUE(all.WaitFor(i + 1)) << "request " << i;
    EXPECT_LE(std::chrono::steady_clock::now() - crossed, std::chrono::milliseconds(300)) << "request " << i;
    EXPECT_EQ(all.count(), i + 1);
    EXPECT_EQ(callbacks[i]->lastCode.load(), 9003);
    EXPECT_THAT(all.results()[i].header, HasSubstr("Sending Message is TimeOut."));
  }
  // The service answers at last: nothing is left to reach.
  for (const auto& r : requests) server->Reply(r.id, kOkReply);
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kComplete, 3));
  ResultRecorder probe;  // the late replies were read and dropped before this one
  answer = true;
  SendRequest(CallerHeader().c_str(), "{}", &probe);
  ASSERT_EQ(probe.count(), 1u);
  EXPECT_EQ(probe.results()[0].code, 0);
  BaseSDKUnInit();
  ExpectEachOnce(callbacks);
}

}  // namespace
}  // namespace tsy::test
