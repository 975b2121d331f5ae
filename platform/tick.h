// The millisecond tick count every time limit of the library counts on.
#pragma once

#include <cstdint>

namespace tsy::platform {

// Milliseconds since an arbitrary start, wrapping modulo 2^32 (GetTickCount on
// Windows, CLOCK_MONOTONIC on the host). Differences are taken unsigned.
uint32_t TickCount();

}  // namespace tsy::platform

#if defined(TSY_TEST_CLOCK)
// Test builds only: moves the tick count forward for every library in the
// process (one symbol, shared across the shared libraries), so limits of seconds
// or hours are tested without waiting.
extern "C" __attribute__((visibility("default"))) void tsy_test_clock_advance(uint32_t ms);
#endif
