// The update dialogue: replies with update codes, the prompt, kit updates and the
// update broadcasts, seen from the client application and from the service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <deque>

#include "sdk/sdk_fixture.h"

using ::testing::HasSubstr;

extern "C" void tsy_test_message_box_responder(int (*responder)(void*, const wchar_t*, const wchar_t*, unsigned),
                                               void* context);

namespace tsy::test {
namespace {

struct Box {
  std::wstring text;
  std::wstring caption;
  unsigned style;
};

class Update : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    tsy_test_message_box_responder(&Update::Answer, this);
    respond = [this](const stub::Received& request) {
      stub::Response r;
      std::lock_guard<std::mutex> lock(mutex_);
      if (request.text.find("\"Framework.Updatekit\"") != std::string::npos) {
        r.reply = kitReply;
      } else if (!codeReplies.empty()) {
        r.reply = codeReplies.front();
        codeReplies.pop_front();
      } else {
        r.reply = kOkReply;
      }
      return r;
    };
  }
  void TearDown() override {
    SdkTest::TearDown();
    tsy_test_message_box_responder(nullptr, nullptr);
  }

  static int Answer(void* self, const wchar_t* text, const wchar_t* caption, unsigned style) {
    auto* test = static_cast<Update*>(self);
    std::unique_lock<std::mutex> lock(test->mutex_);
    test->boxes.push_back({text, caption, style});
    test->boxShown.notify_all();
    test->boxReleased.wait(lock, [test] { return !test->holdBoxes; });
    return test->answer;
  }
  bool WaitForBoxes(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return boxShown.wait_for(lock, std::chrono::milliseconds(kPatienceMs), [&] { return boxes.size() >= count; });
  }
  std::vector<Box> Boxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes;
  }
  void SetKitReply(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    kitReply = text;
  }
  // Boxes stay on screen until ReleaseBoxes.
  void HoldBoxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    holdBoxes = true;
  }
  void ReleaseBoxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    holdBoxes = false;
    boxReleased.notify_all();
  }
  void SetAnswer(int button) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer = button;
  }
  void ReplyFirstWith(const std::string& code) {
    std::lock_guard<std::mutex> lock(mutex_);
    codeReplies.push_back(R"({"header":{"error_code":")" + code + R"("},"body":{}})");
  }
  size_t KitUpdateRequests() {
    size_t n = 0;
    for (const auto& r : Requests())
      if (r.text.find("\"Framework.Updatekit\"") != std::string::npos) ++n;
    return n;
  }
  // Waits until the latest kit-update request is retired: its reply has then been
  // applied, so a broadcast sent next cannot overtake it on the client.
  bool WaitForKitUpdateRetired() {
    int32_t id = 0;
    for (const auto& r : Requests())
      if (r.text.find("\"Framework.Updatekit\"") != std::string::npos) id = r.id;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    for (;;) {
      auto frames = server->Frames();
      for (const auto& f : frames)
        if (f.kind == ipc::FrameKind::kComplete && f.id == id) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      server->WaitForFrames(frames.size() + 1, 100);
    }
  }
  void BroadcastKits(const std::string& kits) {
    server->Broadcast(kBroadcastType, R"({"header":{"action":"com.vorlane.tsy.updateKit"},"notifyMsg":{"kits":)" +
                                          kits + "}}");
  }
  void BroadcastConfirm(const std::string& notify) {
    server->Broadcast(kBroadcastType,
                      R"({"header":{"action":"com.vorlane.tsy.updateKitUserConfirm"},"notifyMsg":)" + notify + "}");
  }

  std::mutex mutex_;
  std::condition_variable boxShown;
  std::condition_variable boxReleased;
  bool holdBoxes = false;
  std::vector<Box> boxes;
  int answer = 1;  // OK
  std::deque<std::string> codeReplies;
  std::string kitReply = R"({"header":{"error_code":"907135009"},"body":{}})";
};

const std::string kStartedKit = R"({"header":{"error_code":"907135009"},"body":{}})";

TEST_F(Update, UpdatingShowsTheNoticeAndEndsTheRequest) {
  ReplyFirstWith("907135006");
  BaseSDKInit();
  ResultRecorder callback;
  SendRequest(CallerHeader().c_str(), "{}", &callback);
  ASSERT_EQ(callback.count(), 1u);
  EXPECT_EQ(callback.results()[0].codeText, "907135006");
  EXPECT_THAT(callback.results()[0].header, HasSubstr("\"tessaly is updating. \""));
  ASSERT_TRUE(WaitForBoxes(1));
  EXPECT_EQ(Boxes()[0].style, 0x10000u);
  EXPECT_EQ(Boxes()[0].text, L"Tessaly service components are being updated.");
}

TEST_F(Update, UpdatingAgainEndsTheRequestWithoutABox) {
  ReplyFirstWith("907135012");
  BaseSDKInit();
  ResultRecorder callback;
  SendRequest(CallerHeader().c_str(), "{}", &callback);
  ASSERT_EQ(callback.count(), 1u);
  EXPECT_EQ(callback.results()[0].codeText, "907135006");
  BaseSDKUnInit();
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Update, TheQuestionAnsweredOkAsksForTheKitAndTheBroadcastResends) {
  ReplyFirstWith("907135005");
  BaseSDKInit();
  ResultRecorder callback;
  SendRequestAsyn(CallerHeader("my.kit").c_str(), "{\"q\":1}", &callback, 0);
  ASSERT_TRUE(WaitForBoxes(1));
  EXPECT_EQ(Boxes()[0].style, 0x10001u);
  EXPECT_EQ(Boxes()[0].text, L"Tessaly service components need to be updated. Update now?");
  EXPECT_EQ(Boxes()[0].caption, L"prompting");
  // No "Version" installed: OK asks for the kit, naming the request's srv_name.
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, 2));
  EXPECT_THAT(Requests()[1].text, ::testing::EndsWith(",\"body\":{\"updateKitName\":\"my.kit\"}\n}"));
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kComplete, 1));  // the kit-update request retired
  EXPECT_EQ(callback.count(), 0u);
  BroadcastKits(R"([{"kitName":"my.kit","kitVersion":"2","apiLevel":"3"}])");
  ASSERT_TRUE(callback.WaitFor(1));  // sent again, answered
  EXPECT_EQ(callback.results()[0].code, 0);
  auto requests = Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_THAT(requests[2].text, HasSubstr(",\"body\":{\"q\":1}}"));
  // Retired, the request tells the service that both of its sends are over.
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kComplete, 3));
  std::vector<int32_t> completed;
  for (const auto& c : Completions()) completed.push_back(c.id);
  EXPECT_THAT(completed, ::testing::UnorderedElementsAre(requests[0].id, requests[1].id, requests[2].id));
}

TEST_F(Update, AKitUpdateThatCannotBeSentEndsItsRequestAsAnEmptyReplyWould) {
  ReplyFirstWith("907135005");
  HoldBoxes();
  BaseSDKInit();
  ResultRecorder callback;
  SendRequestAsyn(CallerHeader("my.kit").c_str(), "{}", &callback, 0);
  ASSERT_TRUE(WaitForBoxes(1));
  server->Stop();  // OK asks for the kit, which then has nowhere to go
  ReleaseBoxes();
  ASSERT_TRUE(callback.WaitFor(1));
  EXPECT_FALSE(callback.WaitFor(2, 300));
  EXPECT_EQ(callback.results()[0].code, 9002);
  EXPECT_EQ(KitUpdateRequests(), 0u);
}

TEST_F(Update, DecisionsOnTheQuestion) {
  struct Case {
    int answer;
    std::string version;
    std::string code;  // empty: a kit update is asked for
  } cases[] = {
      {1, "5.2.0.300", ""},
      {1, "5.3.0.300", "907135007"},  // nothing to update and nothing on its way: it ends
      {2, "", "907135010"},
      {0, "", "907135010"},  // a box that failed to show counts as declined
  };
  BaseSDKInit();
  for (const auto& c : cases) {
    SetAnswer(c.answer);
    WriteRegistryValue("Version", c.version);
    ReplyFirstWith("907135005");
    size_t kits = KitUpdateRequests();
    size_t before = Requests().size();
    ResultRecorder callback;
    SendRequestAsyn(CallerHeader().c_str(), "{}", &callback, 0);
    if (c.code.empty()) {
      ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, before + 2));
      EXPECT_EQ(KitUpdateRequests(), kits + 1);
      EXPECT_EQ(callback.count(), 0u);
      SetKitReply("not json");  // end it: the kit update fails
      ASSERT_TRUE(WaitForKitUpdateRetired());
      BroadcastKits("[]");
      ASSERT_TRUE(callback.WaitFor(1));
      SetKitReply(kStartedKit);
    } else {
      ASSERT_TRUE(callback.WaitFor(1)) << c.answer << c.version;
      EXPECT_EQ(callback.results()[0].codeText, c.code);
    }
  }
}

// A caller header whose request waits for kit `kit` at api level `level`.
std::string KitHeader(const std::string& kit, const std::string& level = "3") {
  return R"({"srv_name":")" + kit + R"(","api_name":"A","apiLevel":")" + level + R"("})";
}

TEST_F(Update, KitUpdateCodesAskWithoutAQuestionAndBroadcastsDecide) {
  BroadcastRecorder seen;  // registered after the library's own: sees each broadcast once applied
  BaseSDKInit();
  RegistBroadcastCallBack(&seen);
  size_t broadcasts = 0;
  for (const char* code : {"907135013", "907135016"}) {
    ReplyFirstWith(code);
    ResultRecorder callback;
    size_t requests = Requests().size();
    SendRequestAsyn(KitHeader("k").c_str(), "{}", &callback, 0);
    ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, requests + 2));  // the request, then its kit update
    EXPECT_THAT(Requests().back().text, HasSubstr("\"Framework.Updatekit\""));
    ASSERT_TRUE(WaitForKitUpdateRetired());
    BroadcastConfirm(R"({"level":"x"})");  // no decision in it: the request keeps waiting
    ASSERT_TRUE(seen.WaitFor(++broadcasts));
    BroadcastConfirm(R"({"isUserAgree":"2"})");
    ASSERT_TRUE(callback.WaitFor(1)) << code;
    EXPECT_EQ(callback.results()[0].codeText, "907135010");
    ASSERT_TRUE(seen.WaitFor(++broadcasts));
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Update, AgreementByBroadcastAsksForTheKitAgain) {
  WriteRegistryValue("Version", "5.2.0.300");
  ReplyFirstWith("907135013");
  BaseSDKInit();
  ResultRecorder callback;
  SendRequestAsyn(KitHeader("k").c_str(), "{}", &callback, 0);
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kComplete, 1));  // the first kit update: started
  BroadcastConfirm(R"({"isUserAgree":1})");
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kComplete, 2));  // a second one, after the decision
  EXPECT_EQ(KitUpdateRequests(), 2u);
  BroadcastKits(R"([{"kitName":"k","apiLevel":2},{"kitName":"k","apiLevel":"3"}])");
  ASSERT_TRUE(callback.WaitFor(1));
  EXPECT_EQ(callback.results()[0].code, 0);
}

TEST_F(Update, UpdateKitBroadcastsThatLackTheKitFailTheRequest) {
  const std::string lists[] = {
      R"([{"kitName":"k","apiLevel":"2"}])",  // below the request's level
      R"([{"kitName":"K","apiLevel":"9"}])",  // names compare exactly
      R"([])",
  };
  BaseSDKInit();
  size_t done = 0;  // each round ends its kit update and then its request
  for (const auto& kits : lists) {
    ReplyFirstWith("907135013");
    ResultRecorder callback;
    SendRequestAsyn(KitHeader("k").c_str(), "{}", &callback, 0);
    ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kComplete, ++done));  // its kit update started
    BroadcastKits(kits);
    ASSERT_TRUE(callback.WaitFor(1)) << kits;
    EXPECT_EQ(callback.results()[0].codeText, "907135007") << kits;
    EXPECT_THAT(callback.results()[0].header, HasSubstr("\"tessaly need update, but update failed. \""));
    ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kComplete, ++done));
  }
}

TEST_F(Update, KitUpdateRepliesThatEndTheRequest) {
  struct Case {
    std::string kitReply;
    std::string code;
  } cases[] = {
      {"", "9002"},
      {"not json", "9000"},
      {R"({"header":{"error_code":"907135001"},"body":{}})", "907135007"},
  };
  BaseSDKInit();
  for (const auto& c : cases) {
    SetKitReply(c.kitReply);
    ReplyFirstWith("907135016");
    ResultRecorder callback;
    SendRequestAsyn(KitHeader("k").c_str(), "{}", &callback, 0);
    ASSERT_TRUE(callback.WaitFor(1)) << c.kitReply;
    EXPECT_EQ(callback.results()[0].codeText, c.code) << c.kitReply;
  }
}

TEST_F(Update, AKitUpdateWaitEndsAfterADay) {
  ReplyFirstWith("907135013");
  BaseSDKInit();
  ResultRecorder callback;
  SendRequestAsyn(KitHeader("k").c_str(), "{}", &callback, 0);
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kComplete, 1));  // waiting for the kit now
  tsy_test_clock_advance(86400000u - 5000);
  EXPECT_FALSE(callback.WaitFor(1, 200));
  tsy_test_clock_advance(6000);
  ASSERT_TRUE(callback.WaitFor(1));
  EXPECT_EQ(callback.results()[0].codeText, "907135007");
}

TEST_F(Update, TheQuestionSpeaksTheUsersLanguage) {
  if (!UiLanguageFollowsTheEnvironment()) GTEST_SKIP() << "the user's language is the system's setting here";
  struct Case {
    const char* lang;
    std::wstring text;
    std::wstring caption;
  } cases[] = {
      {"zh_CN.UTF-8", L"Tessaly 服务相关组件版本过低。是否立即升级？", L"提示"},
      {"en_US.UTF-8", L"Tessaly service components need to be updated. Update now?", L"prompting"},
      {"de_DE", L"Tessaly service components need to be updated. Update now?", L"prompting"},
      {"zh_TW.UTF-8", L"Tessaly service components need to be updated. Update now?", L"prompting"},
  };
  SetAnswer(2);  // Cancel
  BaseSDKInit();
  ScopedEnv all("LC_ALL", "");
  ScopedEnv messages("LC_MESSAGES", "");
  size_t shown = 0;
  for (const auto& c : cases) {
    ScopedEnv lang("LANG", c.lang);
    ReplyFirstWith("907135005");
    ResultRecorder callback;
    SendRequest(CallerHeader().c_str(), "{}", &callback);
    ASSERT_EQ(callback.count(), 1u);
    EXPECT_EQ(callback.results()[0].codeText, "907135010");
    ASSERT_TRUE(WaitForBoxes(++shown));
    EXPECT_EQ(Boxes().back().text, c.text) << c.lang;
    EXPECT_EQ(Boxes().back().caption, c.caption) << c.lang;
  }
}

TEST_F(Update, AKitUpdateReplyLeavesALaterRequestAlone) {
  // Only the first request is answered at once; the rest by hand.
  respond = [this](const stub::Received& request) {
    stub::Response r;
    std::lock_guard<std::mutex> lock(mutex_);
    if (request.text.find("\"Framework.Updatekit\"") == std::string::npos && !codeReplies.empty()) {
      r.reply = codeReplies.front();
      codeReplies.pop_front();
    }
    return r;
  };
  ReplyFirstWith("907135013");
  BaseSDKInit();
  // The declined request's OnResult, on the dispatcher, has a request fail there
  // after the declined one is retired; that one's OnResult makes a new request on
  // the same thread, where the freed memory is handed out first.
  ResultRecorder waiting, maker, later;
  waiting.onResult = [&](const Result&) { SendRequestAsyn("{", "{}", &maker, 0); };
  maker.onResult = [&](const Result&) { SendRequestAsyn(CallerHeader("k").c_str(), "{}", &later, 0); };
  SendRequestAsyn(KitHeader("k").c_str(), "{}", &waiting, 0);
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, 2));  // the request and its kit update
  int32_t kit = Requests()[1].id;
  BroadcastConfirm(R"({"isUserAgree":2})");
  ASSERT_TRUE(waiting.WaitFor(1));
  EXPECT_EQ(waiting.results()[0].codeText, "907135010");
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, 3));  // the later request is out
  int32_t laterId = Requests()[2].id;
  server->Reply(kit, R"({"header":{"error_code":"907135001"},"body":{}})");
  ASSERT_TRUE(WaitForKitUpdateRetired());
  server->Reply(laterId, kOkReply);
  ASSERT_TRUE(later.WaitFor(1));
  EXPECT_EQ(later.results()[0].code, 0);
  EXPECT_EQ(later.results()[0].codeText, "0");
}

}  // namespace
}  // namespace tsy::test
