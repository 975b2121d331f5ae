#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "platform/mutex.h"
#include "tessaly/callbacks.h"

namespace tsy {

// The registered broadcast callbacks in registration order; the same object may
// stand in it twice. It owns none of them. Registration, clearing and delivery
// are safe against each other; callbacks are called without the list's lock. A
// delivery stops at the next callback once the list is cleared.
class BroadcastCallBackList {
 public:
  void Add(BaseSDKBroadcastCallBack* callback) TSY_EXCLUDES(mutex_);
  // Empties the list and returns the mark to wait for the deliveries begun before.
  uint64_t Clear() TSY_EXCLUDES(mutex_);
  // Waits until every delivery begun before the Clear that returned `mark` has
  // ended, but for one on the calling thread.
  void WaitForDeliveries(uint64_t mark) TSY_EXCLUDES(mutex_);
  void NotifyAll(const std::string& text) TSY_EXCLUDES(mutex_);

 private:
  struct Delivery {
    std::thread::id thread;
    uint64_t epoch;
  };
  class DeliveryScope;
  bool DeliveriesBefore(uint64_t mark) const TSY_REQUIRES(mutex_);

  platform::Mutex mutex_;
  platform::CondVar idle_;  // a delivery ended
  std::vector<BaseSDKBroadcastCallBack*> callbacks_ TSY_GUARDED_BY(mutex_);
  uint64_t epoch_ TSY_GUARDED_BY(mutex_) = 0;  // counts Clear calls, so a delivery sees that one ran
  std::list<Delivery> deliveries_ TSY_GUARDED_BY(mutex_);
};

}  // namespace tsy
