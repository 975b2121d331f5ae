// Host only: whom the client will talk to. The peer tests run the parties as
// unprivileged users in child processes, so they need root (as CI has).
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "ipcmessage/client_fixture.h"
#include "ipcmessage/stream_host.h"
#include "support/serve_as_host.h"

namespace tsy::test {
namespace {

constexpr uid_t kServerUser = 65533;
constexpr uid_t kOtherUser = 65534;

// One request answered with "ok", by a process of `uid` that holds a socket root
// bound (so only the credentials of listen tell who it is).
pid_t AnswerOnceAs(uid_t uid, const std::string& endpoint) {
  return ServeOnceAs(
      uid, endpoint,
      [](int client) {
        auto stream = ipc::AdoptSocket(client);
        ipc::Frame request;
        if (ipc::ReadFrame(*stream, request) == ipc::ReadResult::kFrame)
          ipc::WriteFrame(*stream, ipc::Frame{ipc::FrameKind::kReply, request.type, request.id, "ok"}, kLimitMs);
      },
      0666);
}

// Exit code 0 when a synchronous send by a process of `uid` got "ok", 1 when it failed.
int SendAs(uid_t uid, const std::string& endpoint) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(10);
    SetEnvironment("TESSALY_IPC_ENDPOINT", endpoint);
    TessalyIPCMessageClient client(0x700000, true, true);
    Request request(1, "hello");
    TagIPCMessageItemRecv recv;
    bool ok = client.SendIPCMessage(request.item, 0x660008, recv, kLimitMs) && recv.data == "ok";
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the parties as other users";
    char folder[] = "/tmp/tsy-peer-XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    folder_ = folder;
    ::chmod(folder, 0755);
    endpoint_ = folder_ + "/service.sock";
  }
  void Reap(pid_t server) {
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    ::unlink(endpoint_.c_str());
  }
  std::string folder_, endpoint_;
};

TEST_F(PeerTest, ServerMustBeRootOrTheClientsOwnUser) {
  struct Case {
    const char* what;
    uid_t server, client;
    int expected;
  } cases[] = {
      {"same user", kServerUser, kServerUser, 0},
      {"another user", kServerUser, kOtherUser, 1},
      {"root", 0, kOtherUser, 0},
  };
  for (const Case& c : cases) {
    pid_t server = AnswerOnceAs(c.server, endpoint_);
    ASSERT_GT(server, 0) << c.what;
    EXPECT_EQ(SendAs(c.client, endpoint_), c.expected) << c.what;
    Reap(server);
  }
}

TEST_F(PeerTest, SocketFolderMustBeWritableByNoOneElse) {
  struct Case {
    const char* what;
    mode_t mode;
    uid_t owner;
    int expected;
  } cases[] = {
      {"root's, 0755", 0755, 0, 0},
      {"the client's own, 0700", 0700, kOtherUser, 0},
      {"group-writable", 0775, 0, 1},
      {"world-writable and sticky", 01777, 0, 1},
      {"another user's", 0755, kServerUser, 1},
  };
  for (const Case& c : cases) {
    pid_t server = AnswerOnceAs(0, endpoint_);
    ASSERT_GT(server, 0) << c.what;
    ASSERT_EQ(::chown(folder_.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(folder_.c_str(), c.mode), 0);
    EXPECT_EQ(SendAs(kOtherUser, endpoint_), c.expected) << c.what;
    ASSERT_EQ(::chown(folder_.c_str(), 0, 0), 0);
    ::chmod(folder_.c_str(), 0755);
    Reap(server);
  }
}

#if defined(TSY_TEST_CLOCK)
TEST(PeerCheckReason, ARefusedSocketFolderIsNamedInTheReasonKept) {
  const std::string endpoint = FreshEndpoint();
  ASSERT_FALSE(endpoint.empty());
  const std::string folder = endpoint.substr(0, endpoint.rfind('/'));
  stub::StubServer server(endpoint);
  std::string why;
  ASSERT_TRUE(server.Start(why)) << why;
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);  // anyone could have put a socket there
  SetEnvironment("TESSALY_IPC_ENDPOINT", endpoint);

  TessalyIPCMessageClient client(0x700000, true, true);
  Request request(1, "hello");
  TagIPCMessageItemRecv recv;
  EXPECT_FALSE(client.SendIPCMessage(request.item, 0x660008, recv, kLimitMs));
  EXPECT_EQ(LastConnectFailure(), "socket folder not trusted: " + folder);
  EXPECT_TRUE(server.Frames().empty());
}
#endif

}  // namespace
}  // namespace tsy::test
