// The bytes the library holds for deliveries: reply and broadcast payloads from
// the moment their frame is read until the task that delivers them has returned.
//
// The reader takes a payload's bytes before it allocates them; one that does not
// fit is read past and dropped (a broadcast) or fails its request (a reply).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/mutex.h"
#include "platform/thread_annotations.h"

namespace tsy::ipc {

// Four frames of the largest size: a slow reply callback and a few big broadcasts
// in line fit, while a service flooding a stuck handler costs at most this much
// (a count bound alone let 120 queued 16 MiB broadcasts hold 2 GB).
constexpr size_t kMaxDeliveryBytes = 64u << 20;

class DeliveryBudget {
 public:
  explicit DeliveryBudget(size_t limit) : limit_(limit) {}
  // False, taking nothing, when `bytes` more would pass the limit.
  bool TryReserve(size_t bytes) TSY_EXCLUDES(mu_);
  void GiveBack(size_t bytes) TSY_EXCLUDES(mu_);

 private:
  const size_t limit_;
  platform::Mutex mu_;
  size_t held_ TSY_GUARDED_BY(mu_) = 0;
};

// A payload and the bytes it holds of its budget, given back when it goes: the
// delivery task that carries it (shared, since tasks are copyable) owns it.
struct Delivery {
  Delivery() = default;
  Delivery(const Delivery&) = delete;
  Delivery& operator=(const Delivery&) = delete;
  ~Delivery() {
    if (budget) budget->GiveBack(bytes);
  }
  std::string text;
  std::shared_ptr<DeliveryBudget> budget;
  size_t bytes = 0;
};

// Broadcasts dropped in this process since it began: over the budget, or behind a
// full queue.
void CountDroppedBroadcast();
uint64_t DroppedBroadcasts();

}  // namespace tsy::ipc
