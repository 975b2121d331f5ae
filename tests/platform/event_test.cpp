// The events primitive the IPC and SDK threads share.
#include "platform/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tsy::platform {
namespace {

TEST(Event, ManualStaysSetForEveryWaiterUntilCleared) {
  Event event(Event::Reset::kManual, false);
  EXPECT_FALSE(event.WaitFor(0));
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) waiters.emplace_back([&] { event.Wait(); });
  event.Set();
  for (auto& t : waiters) t.join();
  EXPECT_TRUE(event.WaitFor(0));
  event.Clear();
  EXPECT_FALSE(event.WaitFor(0));
}

TEST(Event, AutomaticReleasesOneWaiterPerSet) {
  Event event(Event::Reset::kAutomatic, true);
  EXPECT_TRUE(event.WaitFor(0));
  EXPECT_FALSE(event.WaitFor(0));  // the first wait took it

  std::atomic<int> through{0};
  Event counted(Event::Reset::kAutomatic, false);
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      event.Wait();
      ++through;
      counted.Set();
    });
  for (int i = 1; i <= 3; ++i) {
    event.Set();
    counted.Wait();
    EXPECT_EQ(through.load(), i);
  }
  for (auto& t : waiters) t.join();
}

}  // namespace
}  // namespace tsy::platform
