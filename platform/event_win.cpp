// Win32 events: CreateEvent and WaitForSingleObject.
#include "platform/event.h"

#include <system_error>

#include "platform/scoped_handle.h"

namespace tsy::platform {

struct Event::Impl {
  ScopedKernelHandle event;
};

Event::Event(Reset reset, bool initiallySet)
    : impl_(new Impl{ScopedKernelHandle(
          ::CreateEventW(nullptr, reset == Reset::kManual ? TRUE : FALSE, initiallySet ? TRUE : FALSE, nullptr))}) {
  // Without a handle every wait would fail at once, as if set or timed out.
  if (!impl_->event)
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "CreateEventW");
}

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
