// Windows test endpoints: pipe names unique to this process.
#include <stdlib.h>

#include <atomic>

#include "ipcmessage/test_support.h"
#include "platform/win_headers.h"

namespace tsy::test {

std::string FreshEndpoint() {
  static std::atomic<int> serial{0};
  return "\\\\.\\pipe\\tessaly-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++serial);
}

void SetEnvironment(const std::string& name, const std::string& value) { ::_putenv_s(name.c_str(), value.c_str()); }

}  // namespace tsy::test
