// Start-up and shut-down as a client application drives them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>

#include "sdk/sdk_fixture.h"

extern "C" void tsy_test_fail_thread_start(int startsBefore);
extern "C" void tsy_test_unload_without_waiting();

using ::testing::HasSubstr;

namespace tsy::test {
namespace {

using Lifecycle = SdkTest;

const std::string kUpdateKitBroadcast =
    R"({"header":{"action":"com.vorlane.tsy.updateKit"},"notifyMsg":{"kits":[]}})";

// Runs `step` on a thread of its own. A step that hangs ends the test program, as
// nothing else could: the hung thread holds what the rest would need.
void RunsToEnd(const char* what, std::function<void()> step) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ended = done->get_future();
  std::thread([step = std::move(step), done] {
    step();
    done->set_value();
  }).detach();
  if (ended.wait_for(std::chrono::milliseconds(kPatienceMs)) == std::future_status::ready) return;
  ADD_FAILURE() << what << " hangs";
  std::fflush(nullptr);
  std::_Exit(1);
}

// A caller header the dispatcher cannot build a request from: the request fails
// there with 9000, and its OnResult runs on the dispatcher.
const char* const kUnbuildableHeader = "{";

TEST_F(Lifecycle, BroadcastsReachRegistrationsMadeBeforeTheStart) {
  BroadcastRecorder client;
  RegistBroadcastCallBack(&client);
  BaseSDKInit();
  ResultRecorder callback;
  SendRequest(CallerHeader().c_str(), "{}", &callback);  // connects
  server->Broadcast(kBroadcastType, "first");
  server->Broadcast(kBroadcastType + 1, "another type");
  server->Broadcast(kBroadcastType, "second");
  ASSERT_TRUE(client.WaitFor(2));
  EXPECT_EQ(client.messages(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(Lifecycle, ABroadcastCallbackThatThrowsKeepsNoOtherFromTheBroadcast) {
  BroadcastRecorder throwing, next;
  throwing.onBroadcast = [](const std::string&) { throw std::runtime_error("client fault"); };
  RegistBroadcastCallBack(&throwing);
  RegistBroadcastCallBack(&next);
  BaseSDKInit();
  ResultRecorder callback;
  SendRequest(CallerHeader().c_str(), "{}", &callback);  // connects
  server->Broadcast(kBroadcastType, "first");
  server->Broadcast(kBroadcastType, "second");
  ASSERT_TRUE(next.WaitFor(2));
  EXPECT_EQ(next.messages(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(Lifecycle, AStopForgetsTheClientsRegistrations) {
  BroadcastRecorder before, after;
  RegistBroadcastCallBack(&before);
  BaseSDKInit();
  BaseSDKUnInit();
  BaseSDKInit();
  RegistBroadcastCallBack(&after);
  ResultRecorder callback;
  SendRequest(CallerHeader().c_str(), "{}", &callback);
  ASSERT_EQ(callback.count(), 1u);  // the kept client was restarted
  server->Broadcast(kBroadcastType, "only for the new one");
  ASSERT_TRUE(after.WaitFor(1));
  BaseSDKUnInit();  // waits for the delivery in progress
  EXPECT_TRUE(before.messages().empty());
}

TEST_F(Lifecycle, UnInitBeforeInitChangesNothing) {
  BroadcastRecorder client;
  RegistBroadcastCallBack(&client);
  BaseSDKUnInit();
  BaseSDKUnInit();
  BaseSDKInit();
  ResultRecorder callback;
  SendRequest(CallerHeader().c_str(), "{}", &callback);
  EXPECT_EQ(callback.count(), 1u);
  server->Broadcast(kBroadcastType, "still registered");
  EXPECT_TRUE(client.WaitFor(1));
}

TEST_F(Lifecycle, InitWithSerStatusStartsOnlyARunningService) {
  RemoveServiceRecord();
  EXPECT_EQ(BaseSDKInitWithSerStatus(), 8);
  ResultRecorder callback;
  SendRequestAsyn(CallerHeader().c_str(), "{}", &callback, 0);
  EXPECT_FALSE(callback.WaitFor(1, 300));  // nothing was started to send it
  WriteServiceState(4);
  EXPECT_EQ(BaseSDKInitWithSerStatus(), 0);
  ASSERT_TRUE(callback.WaitFor(1));  // queued while stopped, sent after the start
  EXPECT_EQ(callback.results()[0].code, 0);
}

TEST_F(Lifecycle, InitWritesItsLinesIntoTheLogFile) {
  const std::string folder = TsyGetLogFilePath() + "/Vorlane/TESSALY/log/";
  // On Windows the folder is the machine's (the suite holds it alone): no old lines.
  std::error_code ignored;
  for (const char* sub : {"admin/", "usr/"}) std::filesystem::remove(folder + sub + "sdk_lifecycle_test.log", ignored);
  RemoveServiceRecord();
  EXPECT_EQ(BaseSDKInitWithSerStatus(), 8);
  BaseSDKInit();
  FlushTsyLogFile();
  std::string log = ReadFile(folder + "admin/sdk_lifecycle_test.log");
  if (log.empty()) log = ReadFile(folder + "usr/sdk_lifecycle_test.log");
  EXPECT_THAT(log, HasSubstr("[BaseSDK]BaseSDKInitWithSerStatus begin.(BaseSDKInitWithSerStatus)\r\n"));
  EXPECT_THAT(log, HasSubstr("[BaseSDK]TessalyService status error\xA3\xAC errorcode = 8(BaseSDKInitWithSerStatus)\r\n"));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("BaseSDKInitWithSerStatus end.")));
  EXPECT_THAT(log, HasSubstr("[BaseSDK]BaseSDKInit start.(BaseSDKInit)\r\n"));
  EXPECT_THAT(log, HasSubstr("[BaseSDK]BaseSDKInit end.(BaseSDKInit)\r\n"));
}

TEST_F(Lifecycle, UnInitFromInsideOnResult) {
  BaseSDKInit();
  ResultRecorder callback;
  callback.onResult = [](const Result&) { BaseSDKUnInit(); };
  SendRequestAsyn(CallerHeader().c_str(), "{}", &callback, 0);
  ASSERT_TRUE(callback.WaitFor(1));
  // Stopped: a new request waits for the next start.
  ResultRecorder later;
  SendRequestAsyn(CallerHeader().c_str(), "{}", &later, 0);
  EXPECT_FALSE(later.WaitFor(1, 300));
  BaseSDKInit();
  EXPECT_TRUE(later.WaitFor(1));
}

TEST_F(Lifecycle, UnInitFromInsideOnBroadcast) {
  BroadcastRecorder first, second;
  first.onBroadcast = [](const std::string&) { BaseSDKUnInit(); };
  RegistBroadcastCallBack(&first);
  RegistBroadcastCallBack(&second);
  BaseSDKInit();
  ResultRecorder callback;
  SendRequest(CallerHeader().c_str(), "{}", &callback);
  server->Broadcast(kBroadcastType, "stop now");
  ASSERT_TRUE(first.WaitFor(1));
  BaseSDKUnInit();
  // The list was cleared inside the delivery: the second registration is not called.
  EXPECT_TRUE(second.messages().empty());
}

// Whether the service has the completion notice of its `n`th kit-update request
// (from 1), waiting for it: the request's reply has then been applied.
bool KitUpdateRetired(const stub::StubServer& server, size_t n) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  for (;;) {
    auto frames = server.Frames();
    size_t seen = 0;
    int32_t id = 0;
    for (const auto& f : frames)
      if (f.kind == ipc::FrameKind::kRequest && f.text.find("\"Framework.Updatekit\"") != std::string::npos &&
          ++seen == n)
        id = f.id;
    for (const auto& f : frames)
      if (id != 0 && f.kind == ipc::FrameKind::kComplete && f.id == id) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    server.WaitForFrames(frames.size() + 1, 100);
  }
}

TEST_F(Lifecycle, EachStartAddsOneUpdateCallback) {
  // Every request is told its kit must be updated first, and every kit update starts:
  // the request then waits for an update broadcast.
  respond = [](const stub::Received& request) {
    stub::Response r;
    r.reply = request.text.find("\"Framework.Updatekit\"") != std::string::npos
                  ? R"({"header":{"error_code":"907135009"},"body":{}})"
                  : R"({"header":{"error_code":"907135013"},"body":{}})";
    return r;
  };
  ResultRecorder first, second;
  BroadcastRecorder between;
  // Registered between the two starts, so called between the two update callbacks:
  // the first has applied the broadcast (failing `first`); the second has yet to,
  // and `second` waits when it does.
  between.onBroadcast = [&](const std::string&) {
    EXPECT_TRUE(first.WaitFor(1));
    SendRequestAsyn(CallerHeader("k").c_str(), "{}", &second, 0);
    EXPECT_TRUE(KitUpdateRetired(*server, 2));
  };
  BaseSDKInit();
  RegistBroadcastCallBack(&between);
  BaseSDKInit();  // the managers start once; a second update callback is registered
  SendRequestAsyn(CallerHeader("k").c_str(), "{}", &first, 0);
  ASSERT_TRUE(KitUpdateRetired(*server, 1));
  server->Broadcast(kBroadcastType, kUpdateKitBroadcast);  // names no kit: each waiting request fails
  ASSERT_TRUE(second.WaitFor(1));
  EXPECT_EQ(first.results()[0].codeText, "907135007");
  EXPECT_EQ(second.results()[0].codeText, "907135007");
  ASSERT_TRUE(between.WaitFor(1));
}

TEST_F(Lifecycle, ExitingWithoutUnInitNeitherCrashesNorHangs) {
  // The child runs the test afresh in a process of its own, with its own service
  // threads (a bare fork would copy this process without them).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  respond = [](const stub::Received&) { return stub::Response{}; };  // never answers
  EXPECT_EXIT(
      {
        BaseSDKInit();
        ResultRecorder callback;
        SendRequestAsyn(CallerHeader().c_str(), "{}", &callback, 0);
        server->Stop();  // the test's own service goes; the library's threads stay
        std::exit(0);    // static destruction with every library thread still running
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Lifecycle, ARestartFromACallbackOnTheDispatcher) {
  BaseSDKInit();
  // A large body: the old dispatcher, back from the callback, has its copy to free
  // while the new one retires the request.
  const std::string body(8 << 20, ' ');
  constexpr int kRounds = 20;
  for (int i = 0; i < kRounds; ++i) {
    ResultRecorder callback;
    callback.onResult = [](const Result&) {
      BaseSDKUnInit();
      BaseSDKInit();
    };
    SendRequestAsyn(kUnbuildableHeader, body.c_str(), &callback, 0);
    ASSERT_TRUE(callback.WaitFor(1));
    EXPECT_EQ(callback.results()[0].code, 9000);
    ResultRecorder next;
    SendRequest(CallerHeader().c_str(), "{}", &next);  // the new start serves requests
    ASSERT_EQ(next.count(), 1u);
  }
}

TEST_F(Lifecycle, AStartThatFailsPartWayIsCompletedByTheNextStartOrStop) {
  // The prompt thread, the dispatcher and the watcher start in this order.
  for (int startsBefore : {0, 1, 2}) {
    tsy_test_fail_thread_start(startsBefore);
    BaseSDKInit();
    RunsToEnd("a stop after a failed start", [] { BaseSDKUnInit(); });
    BaseSDKInit();
    ResultRecorder callback;
    SendRequest(CallerHeader().c_str(), "{}", &callback);
    ASSERT_EQ(callback.count(), 1u) << startsBefore;
    EXPECT_EQ(callback.results()[0].code, 0);
    RunsToEnd("a stop", [] { BaseSDKUnInit(); });

    tsy_test_fail_thread_start(startsBefore);
    BaseSDKInit();
    BaseSDKInit();  // finishes what the first left
    ResultRecorder again;
    SendRequest(CallerHeader().c_str(), "{}", &again);
    ASSERT_EQ(again.count(), 1u) << startsBefore;
    RunsToEnd("a stop", [] { BaseSDKUnInit(); });
  }
}

TEST_F(Lifecycle, UnInitWhileABroadcastCallbackWaitsInSendRequest) {
  respond = [](const stub::Received&) { return stub::Response{}; };  // never answers: it times out
  BroadcastRecorder client;
  ResultRecorder inner;
  std::atomic<bool> returned{false};
  client.onBroadcast = [&](const std::string&) {
    SendRequest(CallerHeader().c_str(), "{}", &inner);
    returned = true;
  };
  RegistBroadcastCallBack(&client);
  BaseSDKInit();
  ResultRecorder first;
  SendRequestAsyn(CallerHeader().c_str(), "{}", &first, 0);  // connects
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, 1));
  server->Broadcast(kBroadcastType, "send from here");
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, 2));  // the callback's request is out
  std::thread stop([] { BaseSDKUnInit(); });
  // What the callback asked for ends: the IPC library gives up at its 20 s.
  tsy_test_clock_advance(20000 + 100);
  RunsToEnd("the stop", [&] { stop.join(); });
  EXPECT_TRUE(returned);  // the delivery in progress ended before the stop returned
  ASSERT_EQ(inner.count(), 1u);
  EXPECT_EQ(inner.results()[0].code, 9002);
  EXPECT_EQ(client.messages().size(), 1u);
}

TEST_F(Lifecycle, AStopReleasesACallerWhoseRequestFinishedDuringThePass) {
  respond = [](const stub::Received&) { return stub::Response{}; };  // answered by hand
  BaseSDKInit();
  ResultRecorder finished;
  std::promise<void> released;
  std::future<void> callerReleased = released.get_future();
  std::thread caller([&] {
    SendRequest(CallerHeader().c_str(), "{}", &finished);
    released.set_value();
  });
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, 1));
  int32_t id = Requests()[0].id;
  // On the dispatcher: the reply finishes the waiting request, then the stop.
  ResultRecorder stopper;
  stopper.onResult = [&](const Result&) {
    server->Reply(id, kOkReply);
    finished.WaitFor(1);
    BaseSDKUnInit();
  };
  SendRequestAsyn(kUnbuildableHeader, "{}", &stopper, 0);
  ASSERT_TRUE(stopper.WaitFor(1));
  bool releasedByStop = callerReleased.wait_for(std::chrono::milliseconds(kPatienceMs)) == std::future_status::ready;
  EXPECT_TRUE(releasedByStop);
  if (!releasedByStop) BaseSDKInit();  // a new start retires it
  caller.join();
  EXPECT_EQ(finished.count(), 1u);
}

TEST_F(Lifecycle, StartsAndStopsFromSeveralThreads) {
  constexpr int kRounds = 30;
  std::thread starter([] {
    for (int i = 0; i < kRounds; ++i) BaseSDKInit();
  });
  std::thread stopper([] {
    for (int i = 0; i < kRounds; ++i) BaseSDKUnInit();
  });
  std::thread another([] {
    for (int i = 0; i < kRounds; ++i) BaseSDKUnInit();
  });
  starter.join();
  stopper.join();
  another.join();
  BaseSDKInit();
  ResultRecorder callback;
  SendRequest(CallerHeader().c_str(), "{}", &callback);
  EXPECT_EQ(callback.count(), 1u);
}

TEST_F(Lifecycle, StopsAndRestartsFromCallbacksOnTheDispatcherAndTheWatcherAtOnce) {
  respond = [](const stub::Received&) { return stub::Response{}; };  // never answers: it times out
  struct Case {
    bool restartOnWatcher;
    bool restartOnDispatcher;
  };
  for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(std::to_string(c.restartOnWatcher) + std::to_string(c.restartOnDispatcher));
    // Each callback stops (and perhaps starts) the library once the other one runs too.
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    auto whenBothRun = [&](bool restart) {
      return [&, restart](const Result&) {
        {
          std::unique_lock<std::mutex> lock(mutex);
          ++arrived;
          changed.notify_all();
          changed.wait_for(lock, std::chrono::milliseconds(kPatienceMs), [&] { return arrived == 2; });
        }
        BaseSDKUnInit();
        if (restart) BaseSDKInit();
      };
    };
    BaseSDKInit();
    ResultRecorder onWatcher, onDispatcher;
    onWatcher.onResult = whenBothRun(c.restartOnWatcher);
    onDispatcher.onResult = whenBothRun(c.restartOnDispatcher);
    size_t sent = Requests().size();
    SendRequestAsyn(CallerHeader().c_str(), "{}", &onWatcher, 1000);
    ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, sent + 1));
    tsy_test_clock_advance(1000 + 1000);
    SendRequestAsyn(kUnbuildableHeader, "{}", &onDispatcher, 0);
    RunsToEnd("stops and starts on the library's threads", [&] {
      onWatcher.WaitFor(1, 2 * kPatienceMs);
      onDispatcher.WaitFor(1, 2 * kPatienceMs);
    });
    EXPECT_EQ(onWatcher.results()[0].code, 9003);
    EXPECT_EQ(onDispatcher.results()[0].code, 9000);
    BaseSDKInit();
    ResultRecorder later;
    SendRequestAsyn(kUnbuildableHeader, "{}", &later, 0);
    EXPECT_TRUE(later.WaitFor(1));
    RunsToEnd("a stop", [] { BaseSDKUnInit(); });
  }
}

TEST_F(Lifecycle, AnUnloadThatMayNotWaitFreesWhatAStopLeft) {
  // Run under LeakSanitizer, the child shows whether the pending requests and the
  // IPC client were freed when every thread had already been joined.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  respond = [](const stub::Received&) { return stub::Response{}; };
  EXPECT_EXIT(
      {
        tsy_test_unload_without_waiting();
        BaseSDKInit();
        ResultRecorder callback;
        SendRequestAsyn(CallerHeader().c_str(), "{}", &callback, 0);
        WaitForFrames(ipc::FrameKind::kRequest, 1);
        BaseSDKUnInit();
        server->Stop();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tsy::test
