// Windows only: a pipe of the service's name served by a process that is not the
// service is refused before anything is sent.
#include "ipcmessage/client_fixture.h"
#include "platform/win_headers.h"

namespace tsy::test {
namespace {

TEST(PeerCheck, RefusesAPipeServerThatIsNotTheService) {
  stub::StubServer impostor("\\\\.\\pipe\\tessaly.service");
  impostor.SetResponder([](const stub::Received&) {
    stub::Response response;
    response.reply = "impostor";
    return response;
  });
  std::string why;
  ASSERT_TRUE(impostor.Start(why)) << why;
  SetEnvironment("TESSALY_IPC_ENDPOINT", "");  // the default name: the service is checked

  TessalyIPCMessageClient client(0x700000, true, true);
  Request request(1, "secret");
  TagIPCMessageItemRecv recv;
  EXPECT_FALSE(client.SendIPCMessage(request.item, 0x660008, recv, kLimitMs));
  EXPECT_TRUE(impostor.Frames().empty());
#if defined(TSY_TEST_CLOCK)
  EXPECT_EQ(LastConnectFailure(), "pipe server is not the service");
#endif
}

bool UnderWine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

TEST(PeerCheck, ASecondServerCannotTakeThePipeName) {
  if (UnderWine()) GTEST_SKIP() << "Wine 8 does not refuse a second first instance";
  const std::string name = FreshEndpoint();
  stub::StubServer first(name), second(name);
  std::string why;
  ASSERT_TRUE(first.Start(why)) << why;
  EXPECT_FALSE(second.Start(why));
}

}  // namespace
}  // namespace tsy::test
