// Many senders while the service answers around their time-outs, with update
// codes and broadcasts mixed in: every request ends exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "sdk/sdk_fixture.h"

namespace tsy::test {
namespace {

// Counts the results of all requests; tests wait for a number of them.
class Tally {
 public:
  void Add() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  bool WaitFor(int count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return count_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

class CountingCallBack final : public BaseSDKCallBack {
 public:
  explicit CountingCallBack(Tally& tally) : tally_(tally) {}
  void OnResult(int, const char*, const char*, const char*) override {
    ++calls;
    tally_.Add();
  }
  std::atomic<int> calls{0};

 private:
  Tally& tally_;
};

using Stress = SdkTest;

TEST_F(Stress, EveryRequestEndsExactlyOnce) {
  ScopedEnv msgbox("TESSALY_MSGBOX", "ok");
  respond = [](const stub::Received& request) {
    stub::Response r;
    if (request.text.find("\"Framework.Updatekit\"") != std::string::npos) {
      r.reply = R"({"header":{"error_code":"907135001"},"body":{}})";  // the kit update fails
      return r;
    }
    switch (static_cast<uint32_t>(request.id) % 8) {
      case 0: r.reply = std::nullopt; break;  // only the time-out ends it
      case 1: r.reply = ""; break;
      case 2: r.reply = R"({"header":{"error_code":"907135006"},"body":{}})"; break;
      case 3: r.reply = R"({"header":{"error_code":"907135013"},"body":{}})"; break;
      case 4: r.reply = R"({"header":{"error_code":"907135005"},"body":{}})"; break;
      case 5:
        r.reply = SdkTest::kOkReply;
        r.delayMs = 30;  // lands around the time-out
        break;
      default: r.reply = SdkTest::kOkReply; break;
    }
    return r;
  };
  BaseSDKInit();
  constexpr int kThreads = 8;
  constexpr int kPerThread = 40;
  Tally total;
  std::vector<std::unique_ptr<CountingCallBack>> callbacks;
  for (int i = 0; i < kThreads * kPerThread; ++i) callbacks.push_back(std::make_unique<CountingCallBack>(total));
  std::atomic<bool> sending{true};
  std::thread broadcaster([&] {
    while (sending) {
      server->Broadcast(kBroadcastType, R"({"header":{"action":"com.vorlane.tsy.updateKitUserConfirm"},)"
                                        R"("notifyMsg":{"isUserAgree":"2"}})");
      server->Broadcast(kBroadcastType, R"({"header":{"action":"com.vorlane.tsy.updateKit"},"notifyMsg":{}})");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i)
        SendRequestAsyn(CallerHeader().c_str(), "{}", callbacks[t * kPerThread + i].get(), 20 + (i % 4) * 10);
    });
  }
  for (auto& s : senders) s.join();
  EXPECT_TRUE(total.WaitFor(kThreads * kPerThread, std::chrono::seconds(30)));
  sending = false;
  broadcaster.join();
  BaseSDKUnInit();  // no thread of the library is left to call again
  for (size_t i = 0; i < callbacks.size(); ++i) EXPECT_EQ(callbacks[i]->calls.load(), 1) << "request " << i;
}

}  // namespace
}  // namespace tsy::test
