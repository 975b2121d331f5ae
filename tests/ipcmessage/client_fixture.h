// A client against an in-process stand-in service at a fresh endpoint.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ipcmessage/wire_format.h"
#include "platform/tick.h"
#include "service-stub/server.h"
#include "support/ipc_peers.h"
#include "tessaly/ipc_message.h"

#if defined(TSY_TEST_CLOCK)
extern "C" size_t tsy_ipc_test_last_connect_failure(char* out, size_t capacity);
#endif

namespace tsy::test {

constexpr int kRequestType = 0x80034;
constexpr int kBroadcastType = 0x80035;
constexpr unsigned kLimitMs = 20000;
// The limit of the tests that let it pass: moved past by the test clock where the
// build has one, otherwise short enough to pass in real time.
#if defined(TSY_TEST_CLOCK)
constexpr unsigned kPassingLimitMs = kLimitMs;
#else
constexpr unsigned kPassingLimitMs = 50;
#endif

// A request record as the SDK fills it; owns its text.
struct Request {
  Request(int id, std::string text) : text(std::move(text)) {
    item.source = 0x710000;
    item.destination = 0x700000;
    item.messageType = kRequestType;
    item.route = 0x660008;
    item.sequence = -1;
    item.messageId = id;
    item.dataLength = static_cast<uint32_t>(this->text.size() + 1);
    item.data = &this->text[0];
    item.valid = true;
  }
  std::string text;
  TagIPCMessageItem item{};
};

// Records its replies and the threads they came on; `on_reply` runs inside
// OnReply when set.
class RecordingCallBack : public IPCCallBack {
 public:
  void OnReply(std::string& reply) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      replies_.push_back(reply);
      threads_.push_back(std::this_thread::get_id());
    }
    if (on_reply) on_reply(reply);
    calls.Add();
  }
  std::vector<std::string> replies() const {
    std::lock_guard<std::mutex> lock(mu_);
    return replies_;
  }
  std::vector<std::thread::id> threads() const {
    std::lock_guard<std::mutex> lock(mu_);
    return threads_;
  }
  std::function<void(const std::string&)> on_reply;
  Counter calls;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> replies_;
  std::vector<std::thread::id> threads_;
};

// What an accepted request the library gave up on receives: one empty text.
const std::vector<std::string> kGivenUp{""};

#if defined(TSY_TEST_CLOCK)
// Why the current client's newest failed connect found no service to talk to.
inline std::string LastConnectFailure() {
  char reason[512];
  tsy_ipc_test_last_connect_failure(reason, sizeof reason);
  return reason;
}
#endif

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    endpoint_ = FreshEndpoint();
    ASSERT_FALSE(endpoint_.empty());
    SetEnvironment("TESSALY_IPC_ENDPOINT", endpoint_);
    StartServer();
    client_ = std::make_unique<TessalyIPCMessageClient>(0x700000, true, true);
  }
  void TearDown() override {
    client_.reset();
    server_.reset();
  }

  // By default the server answers "re:" and the text, except texts that begin
  // with "hold", which the test answers itself.
  void StartServer(stub::StubServer::Responder responder = EchoUnlessHeld) {
    server_ = std::make_unique<stub::StubServer>(endpoint_);
    server_->SetResponder(std::move(responder));
    std::string why;
    ASSERT_TRUE(server_->Start(why)) << why;
  }

  static stub::Response EchoUnlessHeld(const stub::Received& request) {
    stub::Response response;
    if (request.text.rfind("hold", 0) != 0) response.reply = "re:" + request.text;
    return response;
  }

  bool SendSync(int id, const std::string& text, std::string* reply, unsigned limit = kLimitMs) {
    Request request(id, text);
    TagIPCMessageItemRecv recv;
    bool ok = client_->SendIPCMessage(request.item, 0x660008, recv, limit);
    if (ok) *reply = recv.data;
    return ok;
  }

  bool SendAsync(int id, const std::string& text, IPCCallBack* callback, unsigned limit = kLimitMs) {
    Request request(id, text);
    return client_->SendIPCMessageAsyn(request.item, 0x660008, callback, limit);
  }

  // Lets kPassingLimitMs pass for everything sent so far: the test clock moves, or
  // else a held synchronous send with that limit returns once it has passed.
  void PassTheLimit(int spare_id) {
#if defined(TSY_TEST_CLOCK)
    (void)spare_id;
    tsy_test_clock_advance(kPassingLimitMs + 1);
#else
    std::string reply;
    EXPECT_FALSE(SendSync(spare_id, "hold", &reply, kPassingLimitMs));
#endif
  }

  // Waits until the server holds `count` frames in all.
  void AwaitFrames(size_t count) { ASSERT_TRUE(server_->WaitForFrames(count, 20000)); }
  void AwaitRequest(int id) { ASSERT_TRUE(server_->WaitForRequest(id, 20000)); }

  // A synchronous round trip works; since frames are read in order, every frame
  // the service sent before has been handled once it returns.
  void ExpectRoundTrip(int id) {
    std::string reply;
    ASSERT_TRUE(SendSync(id, "ping", &reply));
    EXPECT_EQ(reply, "re:ping");
  }

  std::string endpoint_;
  std::unique_ptr<stub::StubServer> server_;
  std::unique_ptr<TessalyIPCMessageClient> client_;
};

}  // namespace tsy::test
