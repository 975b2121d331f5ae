// An event the system cannot make: CreateEventW made to fail through this
// program's import table.
#include <gtest/gtest.h>

#include <cstring>
#include <system_error>

#include "platform/event.h"
#include "platform/win_headers.h"

namespace tsy::platform {
namespace {

// The import-table slot through which this program calls `name`; null if none.
void** ImportSlot(const char* name) {
  auto* base = reinterpret_cast<unsigned char*>(::GetModuleHandleW(nullptr));
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); module->Name;
       ++module) {
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) == 0)
        return reinterpret_cast<void**>(&slots->u1.Function);
    }
  }
  return nullptr;
}

// While it lives, CreateEventW fails as it does when no handle is left.
class FailingCreateEvent {
 public:
  FailingCreateEvent() : slot_(ImportSlot("CreateEventW")) {
    if (slot_) original_ = Swap(reinterpret_cast<void*>(&Fail));
  }
  ~FailingCreateEvent() {
    if (slot_) Swap(original_);
  }
  FailingCreateEvent(const FailingCreateEvent&) = delete;
  FailingCreateEvent& operator=(const FailingCreateEvent&) = delete;
  bool active() const { return slot_ != nullptr; }

 private:
  static HANDLE WINAPI Fail(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCWSTR) {
    ::SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return nullptr;
  }
  void* Swap(void* to) {
    DWORD protection = 0;
    ::VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &protection);
    void* was = *slot_;
    *slot_ = to;
    ::VirtualProtect(slot_, sizeof *slot_, protection, &protection);
    return was;
  }

  void** slot_;
  void* original_ = nullptr;
};

TEST(EventWin, AnEventTheSystemCannotMakeIsAnErrorNotAnOpenWait) {
  {
    FailingCreateEvent failing;
    ASSERT_TRUE(failing.active()) << "CreateEventW is not imported by name";
    for (Event::Reset reset : {Event::Reset::kManual, Event::Reset::kAutomatic}) {
      try {
        Event event(reset, false);
        ADD_FAILURE() << "an event without a handle; its wait returns at once: " << event.WaitFor(60000);
      } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ERROR_NO_SYSTEM_RESOURCES);
      }
    }
  }
  Event event(Event::Reset::kManual, false);
  EXPECT_FALSE(event.WaitFor(0));
  event.Set();
  EXPECT_TRUE(event.WaitFor(0));
}

}  // namespace
}  // namespace tsy::platform
