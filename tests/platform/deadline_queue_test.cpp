// The order limits pass in, across the tick count's wrap at 2^32.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/deadline_queue.h"

namespace tsy::platform {
namespace {

std::vector<int> TakeAllDue(DeadlineQueue<int>& queue, uint32_t now) {
  std::vector<int> taken;
  const uint64_t at = queue.Extend(now);
  int key = 0;
  while (queue.TakeDue(at, key)) taken.push_back(key);
  return taken;
}

// Ticks just short of the wrap: ordered by the raw tick their limit passes at,
// the ones that pass after the wrap would come first.
TEST(DeadlineQueue, LimitsPassInTheirOrderAcrossTheWrap) {
  DeadlineQueue<int> queue;
  const uint32_t now = 0xFFFFFF00u;
  queue.Push(1, now, 0x200, now);        // passes after the wrap, at tick 0x101
  queue.Push(2, now, 0x80, now);         // before it
  queue.Push(3, now - 10, 5, now);       // passed already: due at once
  queue.Push(4, now - 100, 0x180, now);  // started earlier, passes after the wrap, before 1
  EXPECT_EQ(TakeAllDue(queue, now), std::vector<int>{3});
  EXPECT_EQ(TakeAllDue(queue, now + 0x80), std::vector<int>{});  // "elapsed > limit": not yet
  EXPECT_EQ(TakeAllDue(queue, now + 0x81), std::vector<int>{2});
  EXPECT_EQ(TakeAllDue(queue, 0x100u), std::vector<int>{4});  // the reading wrapped
  EXPECT_EQ(TakeAllDue(queue, 0x101u), std::vector<int>{1});
  EXPECT_EQ(queue.Size(), 0u);
}

// A key filed again while a pass takes what is due waits for a later tick,
// however long past its limit it is, so a pass always ends.
TEST(DeadlineQueue, AKeyFiledAgainInAPassWaitsForALaterTick) {
  DeadlineQueue<int> queue;
  queue.Push(1, 0, 10, 100);
  const uint64_t at = queue.Extend(100);
  int key = 0;
  ASSERT_TRUE(queue.TakeDue(at, key));
  queue.Refile(key, 0, 10, 100);
  EXPECT_FALSE(queue.TakeDue(at, key));
  EXPECT_EQ(TakeAllDue(queue, 100), std::vector<int>{});
  EXPECT_EQ(TakeAllDue(queue, 101), std::vector<int>{1});
}

TEST(DeadlineQueue, CrowdedOnceEntriesOutnumberTwiceTheLiveOnes) {
  DeadlineQueue<int> queue;
  for (int i = 0; i < 2000; ++i) queue.Push(i, 0, 1000, 0);
  EXPECT_FALSE(queue.Crowded(1000));
  EXPECT_TRUE(queue.Crowded(10));
}

}  // namespace
}  // namespace tsy::platform
