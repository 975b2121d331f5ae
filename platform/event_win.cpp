// Win32 events: CreateEvent and WaitForSingleObject.
#include "platform/event.h"

#include "platform/scoped_handle.h"

namespace tsy::platform {

struct Event::Impl {
  ScopedKernelHandle event;
};

Event::Event(Reset reset, bool initially_set)
    : impl_(new Impl{ScopedKernelHandle(
          ::CreateEventW(nullptr, reset == Reset::kManual ? TRUE : FALSE, initially_set ? TRUE : FALSE, nullptr))}) {}

Event::~Event() = default;

void Event::Set() { ::SetEvent(impl_->event.get()); }

void Event::Clear() { ::ResetEvent(impl_->event.get()); }

void Event::Wait() { ::WaitForSingleObject(impl_->event.get(), INFINITE); }

bool Event::WaitFor(uint32_t ms) {
  // INFINITE is 0xFFFFFFFF: the longest finite limit is one less.
  DWORD limit = ms == INFINITE ? INFINITE - 1 : ms;
  return ::WaitForSingleObject(impl_->event.get(), limit) == WAIT_OBJECT_0;
}

}  // namespace tsy::platform
