// Requests that would end in silence: every accepted request ends exactly once,
// whatever becomes of its send, its reply or its connection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "sdk/sdk_fixture.h"

namespace tsy::test {
namespace {

stub::Response NoReply(const stub::Received&) { return stub::Response(); }

class Endings : public SdkTest {
 protected:
  // Exactly one result, with `code`: waits for it, then a little longer for a second.
  static void ExpectOneResult(ResultRecorder& callback, int code) {
    ASSERT_TRUE(callback.WaitFor(1)) << "no result";
    EXPECT_FALSE(callback.WaitFor(2, 300)) << "a second result";
    EXPECT_EQ(callback.results()[0].code, code);
  }
};

TEST_F(Endings, ABodyOverTheFrameLimitEndsWithAnEmptyReplysCode) {
  BaseSDKInit();
  ResultRecorder callback;
  const std::string body = "{\"x\":\"" + std::string((16u << 20) + 1, 'a') + "\"}";
  SendRequestAsyn(CallerHeader().c_str(), body.c_str(), &callback, 0);
  ExpectOneResult(callback, 9002);
  // Retired as usual: nothing went out, so nothing is reported complete, and the
  // next request goes its way.
  ResultRecorder next;
  SendRequest(CallerHeader().c_str(), "{}", &next);
  ASSERT_EQ(next.count(), 1u);
  EXPECT_EQ(next.results()[0].code, 0);
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kComplete, 1));
  EXPECT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Completions().size(), 1u);
}

TEST_F(Endings, TheConnectionLostAfterTheSend) {
  respond = NoReply;
  BaseSDKInit();
  ResultRecorder callback;
  SendRequestAsyn(CallerHeader().c_str(), "{}", &callback, 0);
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, 1));
  server->DropClients();
  ExpectOneResult(callback, 9002);
}

TEST_F(Endings, UnInitWhileInFlightThenInitAgain) {
  respond = NoReply;
  BaseSDKInit();
  ResultRecorder callbacks[3];
  for (ResultRecorder& callback : callbacks) SendRequestAsyn(CallerHeader().c_str(), "{}", &callback, 0);
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, 3));
  BaseSDKUnInit();
  BaseSDKInit();
  for (ResultRecorder& callback : callbacks) ExpectOneResult(callback, 9002);
}

TEST_F(Endings, AReplyAfterTheIpcLimitOfTwentySeconds) {
  respond = NoReply;
  BaseSDKInit();
  ResultRecorder callback;
  SendRequestAsyn(CallerHeader().c_str(), "{}", &callback, 0);
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, 1));
  tsy_test_clock_advance(20100);
  server->Reply(Requests()[0].id, kOkReply);
  ExpectOneResult(callback, 9002);
}

TEST_F(Endings, AReplyPastTheIpcLimitBeforeTheTimeOut) {
  respond = NoReply;
  BaseSDKInit();
  ResultRecorder callback;
  SendRequestAsyn(CallerHeader().c_str(), "{}", &callback, 25000);
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, 1));
  tsy_test_clock_advance(21000);
  server->Reply(Requests()[0].id, kOkReply);
  // Ended before its own time-out passes: moving the clock past both limits at
  // once would leave the library's two watchers racing.
  ASSERT_TRUE(callback.WaitFor(1));
  tsy_test_clock_advance(4100);
  ExpectOneResult(callback, 9002);  // the IPC library gave up at 20 s, before the 25 s time-out
}

// A failure the library finds itself is reported on its dispatcher (9000) or its
// watcher (9003); a SendRequest from there must not wait on the thread that
// would serve it.
TEST_F(Endings, SendRequestFromAnOnResultOnTheLibrarysThreads) {
  struct Case {
    const char* name;
    std::string header;
    int timeoutMs;
    uint32_t advanceMs;  // for the first result, once it went out (0: it never goes)
    int code;
  } cases[] = {
      {"dispatcher", "{", 0, 0, 9000},
      {"watcher", CallerHeader(), 1000, 1100, 9003},
  };
  respond = NoReply;
  BaseSDKInit();
  for (const Case& c : cases) {
    ResultRecorder inner;
    std::atomic<bool> returned{false};
    ResultRecorder outer;
    outer.onResult = [&](const Result&) {
      SendRequest(CallerHeader().c_str(), "{}", &inner);
      returned = true;
    };
    size_t frames = Requests().size();
    SendRequestAsyn(c.header.c_str(), "{}", &outer, c.timeoutMs);
    if (c.advanceMs) {
      ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, ++frames)) << c.name;
      tsy_test_clock_advance(c.advanceMs);
    }
    ASSERT_TRUE(outer.WaitFor(1)) << c.name;
    EXPECT_EQ(outer.results()[0].code, c.code) << c.name;
    EXPECT_TRUE(returned) << c.name;
    // The inner request was queued, not waited for: it goes out and, with no
    // reply, ends once at its 30 s (or when the IPC library gives up at 20 s).
    ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, ++frames)) << c.name;
    EXPECT_EQ(inner.count(), 0u) << c.name;
    tsy_test_clock_advance(30100);
    ASSERT_TRUE(inner.WaitFor(1)) << c.name;
    EXPECT_FALSE(inner.WaitFor(2, 300)) << c.name;
    EXPECT_THAT(inner.results()[0].code, ::testing::AnyOf(9002, 9003)) << c.name;
  }
}

}  // namespace
}  // namespace tsy::test
