// Host only: a server that is not the service, run as another user at the endpoint
// (Windows has its own impostor test, on the service's pipe name).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sdk/sdk_fixture.h"
#include "support/serve_as_host.h"

namespace tsy::test {
namespace {

using ServiceImpostor = SdkTest;

// Listens at `endpoint` as `uid` (the socket bound by us, so only the credentials
// of listen tell who serves it), takes one connection and writes to `report` how
// many bytes came before the client hung up (0 when none did).
pid_t ServeAsImpostor(uid_t uid, const std::string& endpoint, int report) {
  return ServeOnceAs(uid, endpoint, [report](int client) {
    // The first read ends at the first bytes or when the client hangs up.
    char buffer[4096];
    long long got = ::read(client, buffer, sizeof buffer);
    if (::write(report, &got, sizeof got) != sizeof got) ::_exit(12);
  });
}

TEST_F(ServiceImpostor, AnImpostorAtTheEndpointIsSentNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to serve the endpoint as another uid";
  const std::string impostor = (dir / "ipc" / "impostor.sock").string();
  ScopedEnv at("TESSALY_IPC_ENDPOINT", impostor);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t pid = ServeAsImpostor(65534, impostor, report[1]);
  ::close(report[1]);
  ASSERT_GT(pid, 0);

  BaseSDKInit();
  ResultRecorder callback;
  SendRequestAsyn(CallerHeader().c_str(), R"({"secret":"s"})", &callback, 1000);
  // The client connects, sees who serves the socket and hangs up at once.
  pollfd waiting{report[0], POLLIN, 0};
  ASSERT_EQ(::poll(&waiting, 1, static_cast<int>(kPatienceMs)), 1) << "the client never connected";
  long long received = -1;
  ASSERT_EQ(::read(report[0], &received, sizeof received), static_cast<ssize_t>(sizeof received));
  EXPECT_EQ(received, 0);
  // The request was never sent: its failed send (9002) or its time-out ends it.
  tsy_test_clock_advance(1100);
  ASSERT_TRUE(callback.WaitFor(1));
  EXPECT_THAT(callback.results()[0].code, ::testing::AnyOf(9002, 9003));
  BaseSDKUnInit();
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::close(report[0]);
}

}  // namespace
}  // namespace tsy::test
