// The pending list on its own: a request another thread refers to is found by its
// serial, never by an address whose memory may be freed or taken by a later one.
#include <gtest/gtest.h>

#include <memory>

#include "sdk/ipc/request_manager.h"
#include "sdk/ipc/update_code_handler.h"

namespace tsy {
namespace {

class NoUpdateCodes final : public UpdateCodeHandler {
 public:
  bool HandleUpdateCodes(BaseIPCCallBack&, const std::string&, JsonCodec&) override { return false; }
  void HandleUpdateDecision(BaseIPCCallBack&) override {}
};

// Never started: what is queued stays in the list until the manager goes.
TEST(PendingList, ARequestIsActedOnOnlyByItsAddressAndSerialTogether) {
  NoUpdateCodes codes;
  RequestManager manager(codes);
  auto queued = std::make_unique<BaseIPCCallBack>();
  BaseIPCCallBack* pending = queued.get();
  const uint64_t serial = pending->serial;
  manager.AddCallBack(std::move(queued));

  // Freed before it is asked for: the address must not be read (ASan sees a touch).
  BaseIPCCallBack* freed = nullptr;
  uint64_t freedSerial = 0;
  {
    auto gone = std::make_unique<BaseIPCCallBack>();
    freed = gone.get();
    freedSerial = gone->serial;
  }
  int acted = 0;
  auto act = [&acted](BaseIPCCallBack&) { ++acted; };
  struct Case {
    const char* what;
    BaseIPCCallBack* request;
    uint64_t serial;
    bool found;
  } cases[] = {
      {"the pending request", pending, serial, true},
      {"a later request in its memory", pending, serial + 1, false},
      {"a freed request", freed, freedSerial, false},
      {"a freed address with a pending serial", freed, serial, false},
  };
  for (const Case& c : cases) EXPECT_EQ(manager.ActOnPending(c.request, c.serial, act), c.found) << c.what;
  EXPECT_EQ(acted, 1);
  EXPECT_FALSE(manager.IsNotPending(pending));

  pending->finished = true;  // finished: no one acts on it any more
  EXPECT_FALSE(manager.ActOnPending(pending, serial, act));
  EXPECT_EQ(acted, 1);
}

}  // namespace
}  // namespace tsy
