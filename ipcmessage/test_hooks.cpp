// Test builds only (CMake adds this file with the test clock): what the tests read
// of the library's insides.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "ipcmessage/client_core.h"
#include "ipcmessage/delivery_budget.h"
#include "platform/tick.h"

TSY_TEST_HOOK unsigned long long tsy_ipc_test_dropped_broadcasts() { return tsy::ipc::DroppedBroadcasts(); }

// The current client's last connect failure (see ClientCore), copied into `out`
// with a NUL, cut to fit `capacity`; returns its whole length. Empty with no client.
TSY_TEST_HOOK size_t tsy_ipc_test_last_connect_failure(char* out, size_t capacity) {
  auto client = tsy::ipc::CurrentClientCore();
  const std::string reason = client ? client->LastConnectFailure() : std::string();
  if (capacity > 0) {
    const size_t n = std::min(reason.size(), capacity - 1);
    std::memcpy(out, reason.data(), n);
    out[n] = '\0';
  }
  return reason.size();
}
