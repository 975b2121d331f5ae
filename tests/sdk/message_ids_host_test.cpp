// Message ids drawn twice: the library must not let one request's id reach
// another's. Host only: the test stands in for getrandom, where the ids come from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "sdk/sdk_fixture.h"

namespace tsy::test {
namespace {

// The library's message ids come from getrandom, which this program stands in
// for: the first `g_fixedBytes` bytes it gives are one fixed value, so two requests
// can be made to draw the same id. The library holds bytes for many ids: FixNextIds
// drops them, so the next id's bytes are the next ones getrandom gives.
std::atomic<size_t> g_fixedBytes{0};
constexpr size_t kBytesPerId = 9;

}  // namespace
}  // namespace tsy::test

extern "C" size_t tsy_test_restart_random_ids();

extern "C" __attribute__((visibility("default"))) ssize_t getrandom(void* buffer, size_t length, unsigned int flags) {
  size_t left = tsy::test::g_fixedBytes.load();
  size_t fixed = 0;
  do {
    fixed = std::min(left, length);
  } while (fixed > 0 && !tsy::test::g_fixedBytes.compare_exchange_weak(left, left - fixed));
  if (fixed == 0) return ::syscall(SYS_getrandom, buffer, length, flags);
  std::memset(buffer, 7, fixed);  // a short read: the rest comes from the next call
  return static_cast<ssize_t>(fixed);
}

namespace tsy::test {
namespace {

// The next `count` ids drawn are 777777777; how many ids were drawn before them.
int FixNextIds(size_t count) {
  g_fixedBytes = count * kBytesPerId;
  return static_cast<int>(tsy_test_restart_random_ids());
}
int IdsDrawn() { return FixNextIds(0); }

class MessageIds : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    BaseSDKInit();
  }
};

std::string BodyReply(const std::string& body) { return R"({"header":{"error_code":"0"},"body":)" + body + "}"; }

TEST_F(MessageIds, AQueryWhoseIdIsStillReservedTriesAFreshOne) {
  respond = [](const stub::Received& request) {
    stub::Response r;  // anything but the query waits
    if (request.text.find("Framework.CheckPermission") != std::string::npos)
      r.reply = BodyReply(R"({"checkPermissionResult":"1"})");
    return r;
  };
  const int before = IdsDrawn();
  ASSERT_TRUE(CheckPermission("perm.read", "C-1"));
  const int perQuery = IdsDrawn() - before;  // its text's draws and one for its id

  FixNextIds(1000);
  ResultRecorder waiting;
  SendRequestAsyn(CallerHeader().c_str(), "{}", &waiting, 0);
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, 2));
  const int32_t held = Requests()[1].id;
  EXPECT_EQ(held, 777777777);

  const int drawn = FixNextIds(static_cast<size_t>(perQuery));  // the query's first id is the one the waiting request holds
  EXPECT_TRUE(CheckPermission("perm.read", "C-1"));
  EXPECT_EQ(IdsDrawn() - drawn, perQuery + 1);  // one fresh id
  auto requests = Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[2].id, held);
  EXPECT_EQ(waiting.count(), 0u);
  // The waiting request ends (given up at the stop) before its callback goes.
  BaseSDKUnInit();
  ASSERT_TRUE(waiting.WaitFor(1));
  EXPECT_EQ(waiting.results()[0].code, 9002);
}

// A request whose every try drew an id another one holds never had an id of its
// own: when it ends, the holder hears nothing of it.
TEST_F(MessageIds, ARequestRefusedAtEveryTryLeavesTheHolderOfItsIdBe) {
  respond = [](const stub::Received& request) {
    stub::Response r;  // only requests that ask for it are answered
    if (request.text.find("\"answer\"") != std::string::npos) r.reply = SdkTest::kOkReply;
    return r;
  };
  ResultRecorder calibration, holder, refused, last;
  int before = IdsDrawn();
  SendRequestAsyn(CallerHeader().c_str(), R"({"answer":1})", &calibration, 0);
  ASSERT_TRUE(calibration.WaitFor(1));
  const int perRequest = IdsDrawn() - before;  // its text's draws and one for its id

  FixNextIds(static_cast<size_t>(perRequest));
  SendRequestAsyn(CallerHeader().c_str(), "{}", &holder, 0);
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kRequest, 2));
  const int32_t held = Requests()[1].id;
  EXPECT_EQ(held, 777777777);
  FixNextIds(static_cast<size_t>(perRequest) + 3);  // every one of its four tries draws the held id
  SendRequestAsyn(CallerHeader().c_str(), "{}", &refused, 1000);
  SendRequestAsyn(CallerHeader().c_str(), R"({"answer":2})", &last, 0);
  ASSERT_TRUE(last.WaitFor(1));  // sent after the refused one, by the same thread
  tsy_test_clock_advance(1001);
  ASSERT_TRUE(refused.WaitFor(1));
  ResultRecorder after;
  SendRequestAsyn(CallerHeader().c_str(), R"({"answer":3})", &after, 0);
  ASSERT_TRUE(after.WaitFor(1));
  ASSERT_TRUE(WaitForFrames(ipc::FrameKind::kComplete, 3));  // the refused one is retired before it
  for (const auto& notice : Completions()) EXPECT_NE(notice.id, held);
  ASSERT_TRUE(server->Reply(held, SdkTest::kOkReply));
  ASSERT_TRUE(holder.WaitFor(1));
  EXPECT_EQ(holder.results()[0].code, 0);
}

}  // namespace
}  // namespace tsy::test
