// An impostor on Windows: another process serves the service's pipe name. The
// client may connect to look at it, but it must send nothing, synchronously or not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ipcmessage/client_fixture.h"
#include "platform/scoped_handle.h"
#include "platform/win_headers.h"

namespace tsy::test {
namespace {

constexpr char kPipe[] = "\\\\.\\pipe\\tessaly.service";
constexpr char kReadyVar[] = "TSY_IMPOSTOR_READY_EVENT";

// The impostor, run as a child: serves the pipe, takes one connection, reads it to
// its end. Exit 0: a client came and sent nothing; 1: it sent bytes; 3: the pipe
// could not be served.
TEST(ImpostorChild, ServeThePipe) {
  const char* ready = std::getenv(kReadyVar);
  if (!ready) GTEST_SKIP() << "run by the other test as a child";
  platform::ScopedFileHandle pipe(::CreateNamedPipeA(kPipe, PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                                     PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536,
                                                     65536, 0, nullptr));
  platform::ScopedKernelHandle readyEvent(::OpenEventA(EVENT_MODIFY_STATE, FALSE, ready));
  if (!pipe || !readyEvent) ::_exit(3);
  ::SetEvent(readyEvent.get());
  if (!::ConnectNamedPipe(pipe.get(), nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) ::_exit(3);
  unsigned long long total = 0;
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(pipe.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) total += n;
  ::_exit(total == 0 ? 0 : 1);
}

TEST(Impostor, AnotherProcessOnThePipeIsSentNothing) {
  const std::string readyName = "Local\\tsy-impostor-" + std::to_string(::GetCurrentProcessId());
  platform::ScopedKernelHandle ready(::CreateEventA(nullptr, TRUE, FALSE, readyName.c_str()));
  ASSERT_TRUE(ready);
  ASSERT_TRUE(::SetEnvironmentVariableA(kReadyVar, readyName.c_str()));
  char exe[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameA(nullptr, exe, MAX_PATH), 0u);
  std::string command = std::string("\"") + exe + "\" --gtest_filter=ImpostorChild.ServeThePipe";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(::CreateProcessA(exe, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
  ::SetEnvironmentVariableA(kReadyVar, nullptr);
  platform::ScopedKernelHandle process(child.hProcess), thread(child.hThread);
  ASSERT_EQ(::WaitForSingleObject(ready.get(), 60000), WAIT_OBJECT_0);

  SetEnvironment("TESSALY_IPC_ENDPOINT", "");  // the service's own name: its server is checked
  {
    TessalyIPCMessageClient client(0x700000, true, true);
    Request secret(1, "secret");
    TagIPCMessageItemRecv recv;
    EXPECT_FALSE(client.SendIPCMessage(secret.item, 0x660008, recv, 2000));
    RecordingCallBack callback;
    Request later(2, "another secret");
    EXPECT_FALSE(client.SendIPCMessageAsyn(later.item, 0x660008, &callback, 2000));
    EXPECT_EQ(callback.calls.Value(), 0u);
  }
  // The client hung up: the impostor tells what it got.
  if (::WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.get(), 2);
    FAIL() << "the impostor never saw the client go";
  }
  DWORD code = 2;
  ASSERT_TRUE(::GetExitCodeProcess(process.get(), &code));
  EXPECT_EQ(code, 0u) << "1: the impostor received bytes";
}

}  // namespace
}  // namespace tsy::test
