// Test builds only (CMake adds this file with the test clock): what the tests read
// of the library's insides.
#include "ipcmessage/delivery_budget.h"
#include "platform/tick.h"

TSY_TEST_HOOK unsigned long long tsy_ipc_test_dropped_broadcasts() { return tsy::ipc::DroppedBroadcasts(); }
