// Host events: a flag under a mutex and a condition variable.
#include <chrono>

#include "platform/event.h"
#include "platform/mutex.h"

namespace tsy::platform {

struct Event::Impl {
  Impl(bool initiallySet, bool automaticReset) : set(initiallySet), automatic(automaticReset) {}

  Mutex mu;
  CondVar cv;
  bool set TSY_GUARDED_BY(mu);
  const bool automatic;

  // The wait that saw the event set ends: an automatic event clears itself for it.
  void EndWait() TSY_REQUIRES(mu) {
    if (automatic) set = false;
  }
};

Event::Event(Reset reset, bool initiallySet) : impl_(new Impl(initiallySet, reset == Reset::kAutomatic)) {}

Event::~Event() = default;

void Event::Set() {
  MutexLock lock(impl_->mu);
  impl_->set = true;
  if (impl_->automatic)
    impl_->cv.Signal();
  else
    impl_->cv.SignalAll();
}

void Event::Clear() {
  MutexLock lock(impl_->mu);
  impl_->set = false;
}

void Event::Wait() {
  MutexLock lock(impl_->mu);
  while (!impl_->set) impl_->cv.Wait(impl_->mu);
  impl_->EndWait();
}

bool Event::WaitFor(uint32_t ms) {
  MutexLock lock(impl_->mu);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!impl_->set) {
    // Set just as the limit passed still counts, as the standard predicate wait has it.
    if (!impl_->cv.WaitUntil(impl_->mu, deadline) && !impl_->set) return false;
  }
  impl_->EndWait();
  return true;
}

}  // namespace tsy::platform
