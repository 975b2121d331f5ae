// Host events: a flag under a mutex and a condition variable.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/event.h"

namespace tsy::platform {

struct Event::Impl {
  std::mutex mu;
  std::condition_variable cv;
  bool set;
  const bool automatic;

  // With mu held and the event set: an automatic event is taken by this waiter.
  void Take() {
    if (automatic) set = false;
  }
};

Event::Event(Reset reset, bool initially_set)
    : impl_(new Impl{{}, {}, initially_set, reset == Reset::kAutomatic}) {}

Event::~Event() = default;

void Event::Set() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->set = true;
  if (impl_->automatic)
    impl_->cv.notify_one();
  else
    impl_->cv.notify_all();
}

void Event::Clear() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->set = false;
}

void Event::Wait() {
  std::unique_lock<std::mutex> lock(impl_->mu);
  impl_->cv.wait(lock, [&] { return impl_->set; });
  impl_->Take();
}

bool Event::WaitFor(uint32_t ms) {
  std::unique_lock<std::mutex> lock(impl_->mu);
  if (!impl_->cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return impl_->set; })) return false;
  impl_->Take();
  return true;
}

}  // namespace tsy::platform
