// Events threads wait on, as Win32 events behave.
//
// A manual-reset event stays set until Reset and releases every waiter; an
// automatic-reset event releases one waiter and clears itself as it does. Set
// happens-before the return of the wait it releases. Waits with a limit count in
// real milliseconds, not on the tick count: a caller whose limit must follow the
// test clock waits in short slices and reads TickCount between them.
#pragma once

#include <cstdint>
#include <memory>

namespace tsy::platform {

class Event {
 public:
  enum class Reset { kManual, kAutomatic };

  // Throws std::system_error when the system cannot make the event (Windows: no
  // handle left), as std::thread does when it cannot start a thread.
  Event(Reset reset, bool initiallySet);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Clear();
  void Wait();
  // True when the event was set within `ms`; false when the limit passed first.
  bool WaitFor(uint32_t ms);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tsy::platform
