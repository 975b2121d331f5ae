// The synchronous queries, the look-up, the reports and the core update request.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "sdk/sdk_fixture.h"

using ::testing::HasSubstr;

extern "C" size_t tsy_test_adopted_requests();

namespace tsy::test {
namespace {

class Queries : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    respond = [this](const stub::Received&) {
      stub::Response r;
      r.reply = reply;
      return r;
    };
    BaseSDKInit();
  }
  std::optional<std::string> reply;

  // Whether the core update requests held come down to `count` within the patience.
  static bool WaitForAdopted(size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (tsy_test_adopted_requests() > count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
};

std::string BodyReply(const std::string& body) { return R"({"header":{"error_code":"0"},"body":)" + body + "}"; }

TEST_F(Queries, CheckPermission) {
  struct Case {
    std::string body;
    bool granted;
  } cases[] = {
      {R"({"checkPermissionResult":"1"})", true},   {R"({"checkPermissionResult":" 01x"})", true},
      {R"({"checkPermissionResult":"0"})", false},  {R"({"checkPermissionResult":"2"})", false},
      {R"({"checkPermissionResult":1})", false},    {R"({})", false},
      {R"("not an object")", false},
  };
  for (const auto& c : cases) {
    reply = BodyReply(c.body);
    EXPECT_EQ(CheckPermission("perm.read", "C-1"), c.granted) << c.body;
  }
  reply = "garbage";
  EXPECT_FALSE(CheckPermission("perm.read", "C-1"));
  size_t sent = Requests().size();
  EXPECT_FALSE(CheckPermission(nullptr, "C-1"));
  EXPECT_FALSE(CheckPermission("perm.read", nullptr));
  EXPECT_EQ(Requests().size(), sent);
  EXPECT_THAT(Requests()[0].text, HasSubstr(R"("api_name":"Framework.CheckPermission")"));
  EXPECT_THAT(Requests()[0].text, HasSubstr(R"(,"body":{"reqClinetid":"C-1","reqPermission":"perm.read"})" "\n}"));
}

TEST_F(Queries, CheckPermissionListCopiesTheRawReply) {
  reply = std::string(R"({"header":{},"body":")") + std::string(40 - 23, 'x') + "\"}";
  ASSERT_EQ(reply->size(), 40u);
  std::vector<char> out(64, '#');
  EXPECT_EQ(CheckPermissionList("{}", out.data(), 0), -1);
  EXPECT_EQ(CheckPermissionList("{}", out.data(), -1), -1);
  EXPECT_EQ(CheckPermissionList(nullptr, out.data(), 10), -1);
  EXPECT_EQ(CheckPermissionList("{}", nullptr, 10), -1);
  EXPECT_EQ(CheckPermissionList("{}", out.data(), 40), 41);
  EXPECT_EQ(out[0], '#');
  EXPECT_EQ(CheckPermissionList(R"({"list":["a"]})", out.data(), 41), 0);
  EXPECT_EQ(std::string(out.data()), *reply);
  EXPECT_THAT(Requests().back().text, HasSubstr(R"(,"body":{"list":["a"]}})"));
  reply = std::nullopt;  // no answer within the limit: the empty text is copied
  size_t sent = Requests().size();
  std::thread clock([&] {
    WaitForFrames(ipc::FrameKind::kRequest, sent + 1);
    tsy_test_clock_advance(20001);
  });
  EXPECT_EQ(CheckPermissionList("{}", out.data(), 1), 0);
  clock.join();
  EXPECT_EQ(out[0], '\0');
}

TEST_F(Queries, GetForceUpdateStatus) {
  struct Case {
    std::string body;
    int status;
  } cases[] = {
      {R"({"forceUpdate":"2"})", 2},  {R"({"forceUpdate":"1"})", 1}, {R"({"forceUpdate":"3"})", 0},
      {R"({"forceUpdate":"-1"})", 0}, {R"({"forceUpdate":2})", 0},   {R"({})", 0},
  };
  for (const auto& c : cases) {
    reply = BodyReply(c.body);
    EXPECT_EQ(GetForceUpdateStatus("com.example.kit"), c.status) << c.body;
  }
  EXPECT_EQ(GetForceUpdateStatus(nullptr), 0);
  EXPECT_THAT(Requests()[0].text, HasSubstr(R"(,"body":{"reqKitName":"com.example.kit"})" "\n}"));
}

TEST_F(Queries, CheckBaseSdkVersion) {
  EXPECT_EQ(CheckBaseSdkVersion(), 1);  // no value
  struct Case {
    std::string version;
    int old;
  } cases[] = {{"6.2.0.300", 0}, {"5.9.9.999", 1}, {"6.2.0", 0}, {"10.0.0.1", 1}, {"6.3", 0}};
  for (const auto& c : cases) {
    WriteRegistryValue("Version", c.version);
    EXPECT_EQ(CheckBaseSdkVersion(), c.old) << c.version;
  }
}

TEST_F(Queries, LookUpTakesTheRoadOfARequest) {
  reply = SdkTest::kOkReply;
  ResultRecorder callback;
  GetLkpServiceUrl("svc", "k", &callback, -1);
  ASSERT_EQ(callback.count(), 1u);
  EXPECT_EQ(callback.results()[0].code, 9004);
  GetLkpServiceUrl("svc", "k", &callback, 0);
  ASSERT_TRUE(callback.WaitFor(2));
  EXPECT_EQ(callback.results()[1].code, 0);
  GetLkpServiceUrl("svc", "k", nullptr, 1000);  // still sent; the outcome is dropped
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, 2));
  for (const auto& request : Requests()) {
    EXPECT_THAT(request.text, HasSubstr(R"("api_name":"Framework.LKPRequest")"));
    EXPECT_THAT(request.text, HasSubstr(R"("version":"4.0")"));
    EXPECT_THAT(request.text, HasSubstr(R"("pkg_name":"sdk_queries_test")"));
    EXPECT_THAT(request.text, HasSubstr(R"(,"body":{"key":"k","serviceName":"svc"})" "\n}"));
  }
}

TEST_F(Queries, AReportIsSentOnceWithItsBodyUnchanged) {
  reply = SdkTest::kOkReply;
  ReportMXMessage("{\"event\": \"open\"}");
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kComplete, 1));  // its reply ended it
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_THAT(Requests()[0].text, HasSubstr(R"("api_name":"Framework.MXReport")"));
  EXPECT_THAT(Requests()[0].text, ::testing::EndsWith(",\"body\":{\"event\": \"open\"}}"));
  EXPECT_EQ(Completions()[0].id, Requests()[0].id);
}

TEST_F(Queries, CheckAndUpdateTessalyAsksOnceAndCallsNoOne) {
  reply = SdkTest::kOkReply;
  CheckAndUpdateTessaly();
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, 1));
  EXPECT_THAT(Requests()[0].text, HasSubstr(R"("api_name":"Framework.Updatekit")"));
  EXPECT_THAT(Requests()[0].text, ::testing::EndsWith(",\"body\":{\"updateKitName\":\"FRAMEWORK\"}\n}"));
}

TEST_F(Queries, CoreUpdateRequestsAreFreedOnceAnswered) {
  reply = SdkTest::kOkReply;
  const size_t calls = LoadSize(300);
  for (size_t i = 0; i < calls; ++i) CheckAndUpdateTessaly();
  // Each asked once and was answered; each answered one was reported complete.
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, calls));
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kComplete, calls));
  EXPECT_TRUE(WaitForAdopted(0));
}

TEST_F(Queries, ACoreUpdateRequestOutAcrossAStopIsFreedOnceTheClientGivesUp) {
  reply = std::nullopt;
  CheckAndUpdateTessaly();
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, 1));
  EXPECT_EQ(tsy_test_adopted_requests(), 1u);
  BaseSDKUnInit();
  BaseSDKInit();
  // Given up on at the stop; the next start's dispatcher frees it. Its id stayed
  // reserved across the stop, so a notice (sent when the new connection is up by
  // then) names that request alone.
  EXPECT_TRUE(WaitForAdopted(0));
  for (const auto& notice : Completions()) EXPECT_EQ(notice.id, Requests()[0].id);
}

}  // namespace
}  // namespace tsy::test
