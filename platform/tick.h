// The millisecond tick count every time limit of the library counts on.
#pragma once

#include <cstdint>

namespace tsy::platform {

// Milliseconds since an arbitrary start, wrapping modulo 2^32 (GetTickCount on
// Windows, CLOCK_MONOTONIC on the host). Differences are taken unsigned.
uint32_t TickCount();

}  // namespace tsy::platform

#if defined(TSY_TEST_CLOCK)
// Test builds only: moves the tick count forward for the program and every library
// in the process (they share one offset), so limits of seconds or hours are tested
// without waiting.
#if defined(_WIN32)
#define TSY_TEST_HOOK extern "C" __declspec(dllexport)
// Every module's copy moves the one shared offset, so none is exported: a program
// that also imports a library's would have two definitions.
extern "C" void tsy_test_clock_advance(uint32_t ms);
#else
#define TSY_TEST_HOOK extern "C" __attribute__((visibility("default")))
TSY_TEST_HOOK void tsy_test_clock_advance(uint32_t ms);
#endif
#endif
