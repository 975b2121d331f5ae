// Host tick count: CLOCK_MONOTONIC in ms, modulo 2^32, plus the test clock's offset.
#include "platform/tick.h"

#include <time.h>

#include <atomic>

#if defined(TSY_TEST_CLOCK)
// Exported and looked up through the dynamic linker, so every shared library of
// the process binds to one offset.
TSY_TEST_HOOK std::atomic<uint32_t>* tsy_test_clock_offset() {
  // Default order; the offset orders no other data, so any order would do.
  static std::atomic<uint32_t> offset{0};
  return &offset;
}

extern "C" void tsy_test_clock_advance(uint32_t ms) { tsy_test_clock_offset()->fetch_add(ms); }
#endif

namespace tsy::platform {

uint32_t TickCount() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
#if defined(TSY_TEST_CLOCK)
  ms += tsy_test_clock_offset()->load();
#endif
  return static_cast<uint32_t>(ms);
}

}  // namespace tsy::platform
