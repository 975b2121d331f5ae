#include "ipcmessage/delivery_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/mutex.h"
#include "support/ipc_peers.h"

namespace tsy::ipc {
namespace {

using test::Counter;

// Pauses that land a post before, across and after the end of a worker's spin,
// and once it sleeps.
const std::chrono::microseconds kPauses[] = {
    std::chrono::microseconds(0),  std::chrono::microseconds(20), std::chrono::microseconds(45),
    std::chrono::microseconds(50), std::chrono::microseconds(60), std::chrono::microseconds(300),
};

// A post that finds its worker between spinning and sleeping must still be run,
// whether the pool wakes the worker itself or the poster does after its own lock.
TEST(DeliveryPool, NoPostIsLostWhileAWorkerGoesFromSpinningToSleep) {
  DeliveryPool pool(4, 64);
  platform::Mutex callerMu;
  Counter ran;
  size_t posted = 0;
  for (int round = 0; round < 200; ++round) {
    for (auto pause : kPauses) {
      std::this_thread::sleep_for(pause);
      if (posted % 2 == 0) {
        ASSERT_TRUE(pool.Post(1, [&] { ran.Add(); }));
      } else {
        DeliveryPool::Wakeup wakeup(pool);
        platform::MutexLock lock(callerMu);
        ASSERT_TRUE(pool.Post(1, [&] { ran.Add(); }, wakeup));
      }
      ASSERT_TRUE(ran.WaitFor(++posted)) << "round " << round << ", pause " << pause.count() << " us";
    }
  }
}

// The spinning worker takes the first of a burst, which blocks: the tasks behind
// it must find threads of their own, whatever state the pool's threads were in.
TEST(DeliveryPool, TasksBehindOneThatBlocksRunWhileItBlocks) {
  DeliveryPool pool(8, 64);
  for (auto pause : kPauses) {
    SCOPED_TRACE(pause.count());
    Counter warmed;
    ASSERT_TRUE(pool.Post(1, [&] { warmed.Add(); }));
    ASSERT_TRUE(warmed.WaitFor(1));
    std::this_thread::sleep_for(pause);
    Counter entered, release, quick;
    ASSERT_TRUE(pool.Post(2, [&] {
      entered.Add();
      release.WaitFor(1);
    }));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.Post(3, [&] { quick.Add(); }));
    EXPECT_TRUE(quick.WaitFor(3));
    release.Add();
    pool.WaitNotRunning(2);
    EXPECT_EQ(entered.Value(), 1u);
  }
}

}  // namespace
}  // namespace tsy::ipc
