// The stand-in service's listener, as clients that come and go see it.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "ipcmessage/stream.h"
#include "service-stub/listener.h"
#include "support/ipc_peers.h"

namespace tsy::test {
namespace {

std::unique_ptr<ipc::Stream> Connect(const std::string& endpoint) {
  std::string why;
  return ipc::ConnectToService(endpoint, true, why);
}

TEST(Listener, AClientGoneBeforeTheAcceptLeavesTheNextOneServed) {
  const std::string endpoint = FreshEndpoint();
  std::string why;
  std::unique_ptr<stub::Listener> listener = stub::Listen(endpoint, why);
  ASSERT_TRUE(listener) << why;
  // Connected and gone again before the service asked for a client (a readiness
  // probe does just that).
  ASSERT_TRUE(Connect(endpoint));

  auto served = std::async(std::launch::async, [&] {
    // The gone client may be handed over first, its stream at its end at once.
    for (int i = 0; i < 2; ++i) {
      std::unique_ptr<ipc::Stream> stream = listener->Accept();
      if (!stream) return false;
      char byte = 0;
      if (stream->ReadExact(&byte, 1)) return byte == 'x';
    }
    return false;
  });
  // Each try waits a while for the endpoint to take a client; an accept that gave
  // up ends the tries.
  std::unique_ptr<ipc::Stream> next;
  for (int tries = 0; tries < 40 && !next; ++tries) {
    next = Connect(endpoint);
    if (!next && served.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) break;
  }
  if (!next) listener->Close();
  ASSERT_TRUE(next) << "the endpoint took no client after the one that left";
  ASSERT_TRUE(next->WriteAll("x", 1, 10000));
  EXPECT_TRUE(served.get());
}

}  // namespace
}  // namespace tsy::test
