#include "sdk/ipc/broadcast_callback_list.h"

#include <algorithm>

namespace tsy {

void BroadcastCallBackList::Add(BaseSDKBroadcastCallBack* callback) {
  platform::MutexLock lock(mutex_);
  callbacks_.push_back(callback);
}

uint64_t BroadcastCallBackList::Clear() {
  platform::MutexLock lock(mutex_);
  callbacks_.clear();
  return ++epoch_;
}

bool BroadcastCallBackList::DeliveriesBefore(uint64_t mark) const {
  return std::any_of(deliveries_.begin(), deliveries_.end(), [&](const Delivery& d) {
    return d.epoch < mark && d.thread != std::this_thread::get_id();
  });
}

void BroadcastCallBackList::WaitForDeliveries(uint64_t mark) {
  platform::MutexLock lock(mutex_);
  while (DeliveriesBefore(mark)) idle_.Wait(mutex_);
}

// A delivery in progress, listed for WaitForDeliveries from its start to its end.
class BroadcastCallBackList::DeliveryScope {
 public:
  DeliveryScope(BroadcastCallBackList& list, std::list<Delivery>::iterator delivery)
      : list_(list), delivery_(delivery) {}
  ~DeliveryScope() {
    platform::MutexLock lock(list_.mutex_);
    list_.deliveries_.erase(delivery_);
    list_.idle_.SignalAll();
  }
  DeliveryScope(const DeliveryScope&) = delete;
  DeliveryScope& operator=(const DeliveryScope&) = delete;

 private:
  BroadcastCallBackList& list_;
  std::list<Delivery>::iterator delivery_;
};

void BroadcastCallBackList::NotifyAll(const std::string& text) {
  std::vector<BaseSDKBroadcastCallBack*> snapshot;
  uint64_t epoch;
  std::list<Delivery>::iterator delivery;
  {
    platform::MutexLock lock(mutex_);
    if (callbacks_.empty()) return;
    snapshot = callbacks_;
    epoch = epoch_;
    delivery = deliveries_.insert(deliveries_.end(), {std::this_thread::get_id(), epoch});
  }
  DeliveryScope scope(*this, delivery);
  for (BaseSDKBroadcastCallBack* callback : snapshot) {
    {
      platform::MutexLock lock(mutex_);
      if (epoch_ != epoch) return;  // cleared meanwhile
    }
    try {
      callback->OnBroadcast(text.c_str());
    } catch (...) {
      // One client callback's exception: the others still get the broadcast.
    }
  }
}

}  // namespace tsy
