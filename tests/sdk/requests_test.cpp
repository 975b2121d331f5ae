// Requests end to end: what the client sees and what the service receives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <atomic>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "sdk/sdk_fixture.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace tsy::test {
namespace {

using RequestRoad = SdkTest;

stub::Response Reply(std::optional<std::string> text) {
  stub::Response r;
  r.reply = std::move(text);
  return r;
}

TEST_F(RequestRoad, SendRequestReturnsAfterOnResultWithTheRewrittenReply) {
  BaseSDKInit();
  ResultRecorder callback;
  SendRequest(CallerHeader().c_str(), R"({"q":1})", &callback);
  ASSERT_EQ(callback.count(), 1u);  // OnResult has returned before SendRequest does
  Result r = callback.results()[0];
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.codeText, "0");
  EXPECT_EQ(r.header, R"({"error_code":"0","error_reason":"success","status_code":"0"})" "\n");
  EXPECT_EQ(r.body, R"({"answer":42})" "\n");
}

TEST_F(RequestRoad, LocalOutcomesOfReplies) {
  struct Case {
    std::optional<std::string> reply;
    int code;
    std::string reason;
  } cases[] = {
      {R"({"header":{"error_code":"907135001"},"body":{}})", 0, ""},  // the service's code stays in the header
      {"", 9002, "TessalyService resonse error."},
      {"not json", 9000, "data format is error."},
  };
  BaseSDKInit();
  for (const auto& c : cases) {
    respond = [&](const stub::Received&) { return Reply(c.reply); };
    ResultRecorder callback;
    SendRequest(CallerHeader().c_str(), "{}", &callback);
    ASSERT_EQ(callback.count(), 1u);
    Result r = callback.results()[0];
    EXPECT_EQ(r.code, c.code) << *c.reply;
    if (c.code != 0) {
      EXPECT_THAT(r.header, HasSubstr("\"error_reason\":\"" + c.reason + "\""));
      EXPECT_EQ(r.body, "{}\n");
    } else {
      EXPECT_THAT(r.header, HasSubstr("907135001"));
    }
  }
}

// The IPC library gives up on an unanswered request at its 20 s limit, before the
// 30 s time-out of a synchronous one: it ends as an empty reply would.
TEST_F(RequestRoad, NoReplyEndsWhenTheIpcLibraryGivesUpAtTwentySeconds) {
  respond = [](const stub::Received&) { return Reply(std::nullopt); };
  BaseSDKInit();
  ResultRecorder callback;
  std::thread caller([&] { SendRequest(CallerHeader().c_str(), "{}", &callback); });
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, 1));
  tsy_test_clock_advance(19000);
  EXPECT_FALSE(callback.WaitFor(1, 300));
  tsy_test_clock_advance(1100);
  caller.join();
  ASSERT_EQ(callback.count(), 1u);
  EXPECT_EQ(callback.results()[0].code, 9002);
  EXPECT_THAT(callback.results()[0].header, HasSubstr("TessalyService resonse error."));
}

// SendRequest returns once its OnResult has returned, before the dispatcher
// retires the request: a caller that frees its callback at once must find nothing
// of the library still reaching it (ASan and TSan watch the frees).
TEST_F(RequestRoad, ACallbackFreedAsSoonAsSendRequestReturns) {
  class Owned final : public BaseSDKCallBack {
   public:
    void OnResult(int code, const char*, const char* header, const char*) override {
      lastHeader = header;  // written up to its last act
      ++calls;
      lastCode = code;
    }
    std::string lastHeader;
    int calls = 0;
    int lastCode = -1;
  };
  respond = [](const stub::Received& request) {
    switch (static_cast<uint32_t>(request.id) % 3) {
      case 0: return Reply("");
      case 1: return Reply("not json");
      default: return Reply(kOkReply);
    }
  };
  BaseSDKInit();
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&] {
      for (size_t i = 0; i < LoadSize(50); ++i) {
        auto callback = std::make_unique<Owned>();
        SendRequest(CallerHeader().c_str(), "{}", callback.get());
        if (callback->calls != 1 || callback->lastHeader.empty()) ++wrong;
      }
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(RequestRoad, WhatTheServiceReceives) {
  BaseSDKInit();
  ResultRecorder callback;
  const std::string body = "{\"any\": [1, 2]}  ";
  SendRequest(CallerHeader("S", "A").c_str(), body.c_str(), &callback);
  auto requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  const stub::Received& sent = requests[0];
  EXPECT_EQ(sent.type, kRequestType);
  std::regex text(
      R"(\{"header":\{"api_name":"A","app_id":"APP-ID-1","client_id":"CLIENT-ID-1","pkg_name":"sdk_requests_test",)"
      R"("sdk_version":"5\.3\.0\.300","session_id":"s1","srv_name":"S","transaction_id":"APP-ID-1A\d{14}\d{1,9}",)"
      R"("version":"4\.0"\}
,"body":\{"any": \[1, 2\]\}  \})");
  EXPECT_TRUE(std::regex_match(sent.text, text)) << sent.text;
  // The finished request's id is reported complete, once.
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kComplete, 1));
  EXPECT_EQ(Completions()[0].id, sent.id);
}

TEST_F(RequestRoad, ARequestThatNeverWentOutIsNotReportedComplete) {
  BaseSDKInit();
  ResultRecorder callback;
  SendRequest("{", "{}", &callback);  // fails to build: never sent, message id 0
  ASSERT_EQ(callback.count(), 1u);
  EXPECT_EQ(callback.results()[0].code, 9000);
  SendRequest(CallerHeader().c_str(), "{}", &callback);
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kComplete, 1));
  EXPECT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Completions().size(), 1u);
  EXPECT_EQ(Completions()[0].id, Requests()[0].id);
}

TEST_F(RequestRoad, ANegativeTimeOutFailsAtOnceOnTheCallersThread) {
  BaseSDKInit();
  ResultRecorder callback;
  SendRequestAsyn(CallerHeader().c_str(), "{}", &callback, -1);
  ASSERT_EQ(callback.count(), 1u);
  Result r = callback.results()[0];
  EXPECT_EQ(r.code, 9004);
  EXPECT_EQ(r.codeText, "9004");
  EXPECT_EQ(r.thread, std::this_thread::get_id());
  EXPECT_THAT(r.header, HasSubstr("Input param timeout is error."));
  SendRequestAsyn(CallerHeader().c_str(), "{}", nullptr, -5);  // no callback: nothing at all
  SendRequest(CallerHeader().c_str(), "{}", &callback);
  EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(RequestRoad, TimeOutZeroNeverExpires) {
  respond = [](const stub::Received&) { return Reply(std::nullopt); };
  BaseSDKInit();
  ResultRecorder callback;
  SendRequestAsyn(CallerHeader().c_str(), "{}", &callback, 0);
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, 1));
  // Two days on the clock: the watcher never ends it (no 9003). The IPC library
  // does, giving up at its own limit as with an empty reply.
  tsy_test_clock_advance(86400000u * 2);
  ASSERT_TRUE(callback.WaitFor(1));
  EXPECT_FALSE(callback.WaitFor(2, 300));
  EXPECT_EQ(callback.results()[0].code, 9002);
}

TEST_F(RequestRoad, AReplyPastTheIpcLibrarysLimitReachesNoOne) {
  // The test clock moves the program and both libraries at once: the IPC library
  // forgets a request when its own limit has passed on that clock.
  std::atomic<bool> answer{false};
  respond = [&](const stub::Received&) { return Reply(answer ? std::optional<std::string>(kOkReply) : std::nullopt); };
  BaseSDKInit();
  ResultRecorder forgotten;
  SendRequestAsyn(CallerHeader().c_str(), "{}", &forgotten, 0);
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, 1));
  const int32_t id = Requests()[0].id;
  tsy_test_clock_advance(86400000u * 2);
  answer = true;
  ResultRecorder probe;
  SendRequest(CallerHeader().c_str(), "{}", &probe);  // its send forgets the first
  ASSERT_EQ(probe.count(), 1u);
  server->Reply(id, kOkReply);
  SendRequest(CallerHeader().c_str(), "{}", &probe);  // its reply comes after the late one
  ASSERT_EQ(probe.count(), 2u);
  // No reply reached it; the IPC library's give-up did, once.
  ASSERT_TRUE(forgotten.WaitFor(1));
  EXPECT_FALSE(forgotten.WaitFor(2, 300));
  EXPECT_EQ(forgotten.results()[0].code, 9002);
}

TEST_F(RequestRoad, BadCallerHeadersFailAfterTheServiceCheck) {
  BaseSDKInit();
  for (const char* header : {"", "{", "[1]", R"({"apiLevel":"-1"})", R"({"apiLevel":true})"}) {
    ResultRecorder callback;
    SendRequestAsyn(header, "{}", &callback, 1000);
    ASSERT_TRUE(callback.WaitFor(1)) << header;
    EXPECT_EQ(callback.results()[0].code, 9000) << header;
  }
  EXPECT_TRUE(Requests().empty());
}

TEST_F(RequestRoad, AServiceThatIsNotAvailableFailsEachRequest) {
  RemoveServiceRecord();
  BaseSDKInit();
  ResultRecorder callback;
  SendRequestAsyn(CallerHeader().c_str(), "{}", &callback, 1000);
  ASSERT_TRUE(callback.WaitFor(1));
  EXPECT_EQ(callback.results()[0].code, 9001);
  EXPECT_THAT(callback.results()[0].header, HasSubstr("TessalyService is not usered."));
  EXPECT_TRUE(Requests().empty());
}

TEST_F(RequestRoad, AReplyRacingTheTimeOutCompletesOnce) {
  // Replies land around the limit: each request still sees exactly one result.
  respond = [](const stub::Received&) {
    stub::Response r;
    r.reply = kOkReply;
    r.delayMs = 50;
    return r;
  };
  BaseSDKInit();
  ResultRecorder callback;
  constexpr int kRequests = 40;
  for (int i = 0; i < kRequests; ++i) SendRequestAsyn(CallerHeader().c_str(), "{}", &callback, 40 + i % 20);
  ASSERT_TRUE(callback.WaitFor(kRequests));
  // A request whose limit ran out before the dispatcher reached it never went out
  // (a slow dispatcher, as under Wine, reaches only the first few in time).
  auto requests = Requests();
  ASSERT_FALSE(requests.empty());
  // Every request that went out retired, once: a reply that comes later has nothing
  // left to reach.
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kComplete, requests.size()));
  std::set<int32_t> sent, completed;
  for (const auto& r : requests) sent.insert(r.id);
  for (const auto& c : Completions()) EXPECT_TRUE(completed.insert(c.id).second) << c.id;
  for (int32_t id : sent) EXPECT_EQ(completed.count(id), 1u) << id;
  EXPECT_EQ(callback.count(), static_cast<size_t>(kRequests));
}

}  // namespace
}  // namespace tsy::test

namespace tsy::test {
namespace {

// A null text is an unreadable one: requests fail with 9000 through the callback,
// a report sends nothing, queries give their documented failure; nothing throws.
TEST_F(RequestRoad, NullTextsAtEveryExport) {
  BaseSDKInit();
  const std::string header = CallerHeader();
  const char* h = header.c_str();
  struct Case {
    const char* name;
    std::function<void(BaseSDKCallBack*)> call;
  } requests[] = {
      {"SendRequest header", [](BaseSDKCallBack* cb) { SendRequest(nullptr, "{}", cb); }},
      {"SendRequest body", [h](BaseSDKCallBack* cb) { SendRequest(h, nullptr, cb); }},
      {"SendRequestAsyn header", [](BaseSDKCallBack* cb) { SendRequestAsyn(nullptr, "{}", cb, 0); }},
      {"SendRequestAsyn body", [h](BaseSDKCallBack* cb) { SendRequestAsyn(h, nullptr, cb, 0); }},
      {"GetLkpServiceUrl name", [](BaseSDKCallBack* cb) { GetLkpServiceUrl(nullptr, "k", cb, 0); }},
      {"GetLkpServiceUrl key", [](BaseSDKCallBack* cb) { GetLkpServiceUrl("s", nullptr, cb, 0); }},
  };
  for (const Case& c : requests) {
    ResultRecorder callback;
    c.call(&callback);
    ASSERT_TRUE(callback.WaitFor(1)) << c.name;
    EXPECT_FALSE(callback.WaitFor(2, 100)) << c.name;
    EXPECT_EQ(callback.results()[0].code, 9000) << c.name;
    EXPECT_THAT(callback.results()[0].header, HasSubstr("data format is error.")) << c.name;
    c.call(nullptr);  // no callback: nothing at all
  }
  ReportMXMessage(nullptr);
  EXPECT_FALSE(CheckPermission(nullptr, "c"));
  EXPECT_FALSE(CheckPermission("p", nullptr));
  char out[8];
  EXPECT_EQ(CheckPermissionList(nullptr, out, sizeof out), -1);
  EXPECT_EQ(GetForceUpdateStatus(nullptr), 0);
  // Nothing of it went out; the next request does.
  ResultRecorder probe;
  SendRequest(h, "{}", &probe);
  ASSERT_EQ(probe.count(), 1u);
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_THAT(Requests()[0].text, HasSubstr("\"srv_name\":\"S\""));
}

TEST_F(RequestRoad, ANullBroadcastRegistrationIsIgnored) {
  BaseSDKInit();
  RegistBroadcastCallBack(nullptr);
  BroadcastRecorder client;
  RegistBroadcastCallBack(&client);
  ResultRecorder callback;
  SendRequest(CallerHeader().c_str(), "{}", &callback);  // connects
  server->Broadcast(kBroadcastType, "first");
  ASSERT_TRUE(client.WaitFor(1));
  EXPECT_EQ(client.messages()[0], "first");
}

}  // namespace
}  // namespace tsy::test
