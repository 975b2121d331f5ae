// Start-up and shut-down as a client application drives them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "sdk/sdk_fixture.h"

using ::testing::HasSubstr;

namespace tsy::test {
namespace {

using Lifecycle = SdkTest;

const std::string kUpdateKitBroadcast =
    R"({"header":{"action":"com.vorlane.tsy.updateKit"},"notifyMsg":{"kits":[]}})";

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
  BaseSDKUnInit();
  BaseSDKUnInit();
  BaseSDKInit();
  ResultRecorder callback;
  SendRequest(CallerHeader().c_str(), "{}", &callback);
  EXPECT_EQ(callback.count(), 1u);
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

TEST_F(Lifecycle, EachStartAddsOneUpdateCallback) {
  BaseSDKInit();
  BaseSDKInit();  // the managers start once; a second update callback is registered
  ResultRecorder callback;
  SendRequest(CallerHeader().c_str(), "{}", &callback);
  BroadcastRecorder client;
  RegistBroadcastCallBack(&client);
  server->Broadcast(kBroadcastType, kUpdateKitBroadcast);
  ASSERT_TRUE(client.WaitFor(1));  // after both update callbacks, in registration order
  EXPECT_EQ(client.messages().size(), 1u);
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

}  // namespace
}  // namespace tsy::test
