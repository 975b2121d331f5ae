// A service that listens but never takes the connection: every send gives up within
// its limit, and a stop or the client's destructor finishes, however long the
// service stays that way.
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "ipcmessage/client_fixture.h"

namespace tsy::test {
namespace {

// A guard against a hang, far above any connect's own bound.
constexpr auto kGenerousBound = std::chrono::seconds(10);

class UnansweredTest : public ::testing::Test {
 protected:
  void TearDown() override {
    client_.reset();
    peer_.reset();
  }

  // A fresh client and, at a fresh endpoint, a peer that never answers: a case whose
  // client hung (and whose peer let go) leaves the next case nothing.
  void Begin() {
    client_.reset();
    const std::string endpoint = FreshEndpoint();
    ASSERT_FALSE(endpoint.empty());
    SetEnvironment("TESSALY_IPC_ENDPOINT", endpoint);
    peer_ = std::make_unique<UnansweringPeer>(endpoint);
    ASSERT_TRUE(peer_->full());
    client_ = std::make_unique<TessalyIPCMessageClient>(0x700000, true, true);
  }

  // Runs `action` on a thread of its own; false when it did not end within the
  // bound. Then the peer lets go of its endpoint, which ends a connect stuck on it,
  // so the test fails rather than hangs.
  bool EndsInTime(const std::function<void()>& action) {
    Counter done;
    std::thread runner([&] {
      action();
      done.Add();
    });
    const bool in_time = done.WaitFor(1, kGenerousBound);
    if (!in_time) peer_->Release();
    runner.join();
    return in_time;
  }

  // Starts the link thread with no send of ours waiting on it. The pause gives the
  // thread time to be inside its connect when the stop comes, where a blocking one
  // would hold it.
  void StartConnecting() {
    client_->RegisterMessageCallback(kBroadcastType, [](TagIPCMessageItem&) {});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }

  std::unique_ptr<UnansweringPeer> peer_;
  std::unique_ptr<TessalyIPCMessageClient> client_;
};

TEST_F(UnansweredTest, SendsGiveUpWithinTheirLimits) {
  struct Case {
    const char* what;
    bool sync;
    unsigned limit;
  } cases[] = {
      {"synchronous, short limit", true, 200},
      {"synchronous, the usual limit", true, kLimitMs},
      {"asynchronous, short limit", false, 200},
      {"asynchronous, the usual limit", false, kLimitMs},
  };
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    RecordingCallBack callback;
    bool sent = true;
    EXPECT_TRUE(EndsInTime([&] {
      Request request(1, "hello");
      TagIPCMessageItemRecv recv;
      sent = c.sync ? client_->SendIPCMessage(request.item, 0x660008, recv, c.limit)
                    : client_->SendIPCMessageAsyn(request.item, 0x660008, &callback, c.limit);
    })) << c.what;
    EXPECT_FALSE(sent) << c.what;
    EXPECT_EQ(callback.calls.Value(), 0u) << c.what;  // refused: the object is not kept
  }
}

TEST_F(UnansweredTest, StopAndTheDestructorFinish) {
  struct Case {
    const char* what;
    std::function<void(std::unique_ptr<TessalyIPCMessageClient>&)> end;
  } cases[] = {
      {"TessalyStopIPCClient", [](std::unique_ptr<TessalyIPCMessageClient>&) { TessalyStopIPCClient(); }},
      {"the destructor", [](std::unique_ptr<TessalyIPCMessageClient>& client) { client.reset(); }},
  };
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    StartConnecting();
    EXPECT_TRUE(EndsInTime([&] { c.end(client_); })) << c.what;
  }
}

}  // namespace
}  // namespace tsy::test
