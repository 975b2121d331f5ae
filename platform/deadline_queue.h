// Things that may pass a time limit, kept in the order their limits pass, so a
// pass over them costs what is due rather than what is waiting.
//
// The tick count wraps at 2^32, so entries are not ordered by the tick their
// limit passes at: each is placed by the time it had left when filed, on a
// 64-bit count extended from successive tick readings. Those readings must not
// go back: the owner makes every one of them under its own lock, which also
// guards the queue.
//
// An entry is never removed when its owner ends early: the one who takes it out
// checks its key against what is still there (lazy removal), and once such
// entries crowd the queue the owner files the live ones afresh.
//
// Not thread-safe: the owner's lock guards it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tsy::platform {

template <typename Key>
class DeadlineQueue {
 public:
  // The tick count on the 64-bit scale. `now` is a reading no earlier than the last.
  uint64_t Extend(uint32_t now) {
    if (!started_) {
      started_ = true;
      last_ = now;
    }
    extended_ += static_cast<uint32_t>(now - last_);
    last_ = now;
    return extended_;
  }

  // Files `key`, whose limit of `limitMs` counts from tick `start`, as one of
  // the 32-bit tests `now - start > limitMs` would find it: due at once when its
  // limit passed already. Throws when it has no room.
  void Push(const Key& key, uint32_t start, uint32_t limitMs, uint32_t now) {
    PushAt(key, Extend(now) + Remaining(start, limitMs, now));
  }

  // Takes out the earliest entry due at `at` (an Extend of this pass's reading);
  // false when none is due. Entries filed again by Refile wait for a later pass.
  bool TakeDue(uint64_t at, Key& key) {
    if (heap_.empty() || heap_.front().due > at) return false;
    key = heap_.front().key;
    PopFront();
    return true;
  }

  // After TakeDue: files the key taken out again, due no sooner than the next
  // tick, so one pass does not take it twice. Never throws: the room it had is there.
  void Refile(const Key& key, uint32_t start, uint32_t limitMs, uint32_t now) {
    PushAt(key, Extend(now) + std::max<uint64_t>(Remaining(start, limitMs, now), 1));
  }

  // The earliest entry, due or not, for its owner to see whether it is still live.
  bool Front(Key& key) const {
    if (heap_.empty()) return false;
    key = heap_.front().key;
    return true;
  }
  void PopFront() {
    std::pop_heap(heap_.begin(), heap_.end(), Later());
    heap_.pop_back();
  }

  // Whether entries of owners that ended outnumber the `liveCount` still there
  // (with a margin): the owner then clears and files the live ones again, a walk
  // paid for by the ends that made the queue grow, which bounds its memory by
  // what waits, however long the limits. Filing again takes no new room.
  bool Crowded(size_t liveCount) const { return heap_.size() > 2 * liveCount + kCrowdMargin; }

  void Clear() { heap_.clear(); }
  size_t Size() const { return heap_.size(); }

 private:
  static constexpr size_t kCrowdMargin = 1024;

  struct Entry {
    uint64_t due;
    Key key;
  };
  // std::*_heap keep the greatest first; this puts the earliest due first.
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const { return a.due > b.due; }
  };

  // Ticks until `now - start > limitMs` holds; 0 when it holds already.
  static uint64_t Remaining(uint32_t start, uint32_t limitMs, uint32_t now) {
    const uint32_t elapsed = now - start;
    return elapsed > limitMs ? 0 : uint64_t{limitMs} - elapsed + 1;
  }

  void PushAt(const Key& key, uint64_t due) {
    heap_.push_back(Entry{due, key});
    std::push_heap(heap_.begin(), heap_.end(), Later());
  }

  std::vector<Entry> heap_;
  bool started_ = false;
  uint32_t last_ = 0;
  uint64_t extended_ = 0;
};

}  // namespace tsy::platform
