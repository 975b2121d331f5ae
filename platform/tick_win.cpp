// Win32 tick count, plus the test clock's offset in test builds.
#include "platform/tick.h"

#include <atomic>

#include "platform/win_headers.h"

#if defined(TSY_TEST_CLOCK)
// Each module carries this code and so an offset of its own, and a DLL cannot bind
// to the program's symbol as the host's dynamic linker does. The offset that counts
// is the one of tessaly_ipcmessage.dll, which tessaly_base.dll imports, so it is
// loaded before and unloaded after the library; every module finds it by name. A
// process without that DLL (the platform's own tests) uses the module's own.
TSY_TEST_HOOK std::atomic<uint32_t>* tsy_test_clock_offset() {
  // Default order; the offset orders no other data, so any order would do.
  static std::atomic<uint32_t> offset{0};
  return &offset;
}

namespace {

std::atomic<uint32_t>& SharedOffset() {
  using OffsetFunction = std::atomic<uint32_t>* (*)();
  // Looked up at every use: the program may outlive a library it loaded.
  if (HMODULE owner = ::GetModuleHandleW(L"tessaly_ipcmessage.dll")) {
    if (FARPROC found = ::GetProcAddress(owner, "tsy_test_clock_offset"))
      return *reinterpret_cast<OffsetFunction>(reinterpret_cast<void (*)()>(found))();
  }
  return *tsy_test_clock_offset();
}

}  // namespace

extern "C" void tsy_test_clock_advance(uint32_t ms) { SharedOffset().fetch_add(ms); }
#endif

namespace tsy::platform {

uint32_t TickCount() {
#if defined(TSY_TEST_CLOCK)
  return ::GetTickCount() + SharedOffset().load();
#else
  return ::GetTickCount();
#endif
}

}  // namespace tsy::platform
