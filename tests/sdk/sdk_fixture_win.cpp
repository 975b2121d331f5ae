// The Windows side of the SDK tests: the service on a named pipe of this process,
// the service record through the library's test seam (Wine's service manager is
// one for every test process at once).
#include <atomic>

#include "platform/win_headers.h"
#include "sdk/sdk_fixture.h"

extern "C" void tsy_test_service_record(const wchar_t* name, uint32_t state, const wchar_t* binaryPath);

namespace tsy::test {

namespace {

// A program that exists, for the check that the service's program file is there.
std::wstring ThisProgram() {
  wchar_t path[MAX_PATH] = {};
  DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, n);
}

}  // namespace

std::string SdkTest::PrepareStandIns() {
  static std::atomic<int> serial{0};
  // The explicit name: the client skips the check that the service's process serves it.
  return "\\\\.\\pipe\\tessaly-sdk-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
         std::to_string(++serial);
}

void SdkTest::WriteServiceState(int state) {
  tsy_test_service_record(L"TessalyService", static_cast<uint32_t>(state), ThisProgram().c_str());
}

void SdkTest::RemoveServiceRecord() { tsy_test_service_record(L"TessalyService", 0, nullptr); }

size_t LoadSize(size_t hostSize) { return hostSize / 5; }

bool UiLanguageFollowsTheEnvironment() { return false; }

}  // namespace tsy::test
