#include "ipcmessage/delivery_budget.h"

#include <atomic>

namespace tsy::ipc {

namespace {
// Relaxed: a count that only tests read, for its value; it orders no other memory.
std::atomic<uint64_t> g_droppedBroadcasts{0};
}  // namespace

bool DeliveryBudget::TryReserve(size_t bytes) {
  platform::MutexLock lock(mu_);
  if (bytes > limit_ - held_) return false;
  held_ += bytes;
  return true;
}

void DeliveryBudget::GiveBack(size_t bytes) {
  platform::MutexLock lock(mu_);
  held_ -= bytes;
}

void CountDroppedBroadcast() { g_droppedBroadcasts.fetch_add(1, std::memory_order_relaxed); }

uint64_t DroppedBroadcasts() { return g_droppedBroadcasts.load(std::memory_order_relaxed); }

}  // namespace tsy::ipc
