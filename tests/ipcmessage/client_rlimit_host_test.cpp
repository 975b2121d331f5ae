// Host only: the client under an address-space limit a 1 GiB allocation would break.
#include <sys/resource.h>

#include <cstdlib>

#include "ipcmessage/client_fixture.h"
#include "ipcmessage/delivery_budget.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TSY_SANITIZED 1
#endif

namespace tsy::test {
namespace {

// Runs in a child process, so the limit and its threads stay there.
[[maybe_unused]] int SurviveOneGibAnnouncement(const std::string& endpoint) {
  rlimit limit{256u << 20, 256u << 20};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
  stub::StubServer server(endpoint);
  server.SetResponder([](const stub::Received& request) {
    stub::Response response;
    if (request.text != "hold") response.reply = "re:" + request.text;
    return response;
  });
  std::string why;
  if (!server.Start(why)) return 3;
  TessalyIPCMessageClient client(0x700000, true, true);
  RecordingCallBack callback;
  Request held(7, "hold");
  if (!client.SendIPCMessageAsyn(held.item, 0x660008, &callback, kLimitMs)) return 4;
  if (!server.WaitForFrames(1, 20000)) return 5;
  std::string header = ipc::EncodeFrame(ipc::Frame{ipc::FrameKind::kReply, kRequestType, 7, std::string()});
  header[16 + 3] = 0x40;  // payload length 0x40000000
  server.SendRaw(header);
  if (!server.WaitForConnections(2, 20000)) return 6;
  Request ping(8, "ping");
  TagIPCMessageItemRecv recv;
  if (!client.SendIPCMessage(ping.item, 0x660008, recv, kLimitMs) || recv.data != "re:ping") return 7;
  // The request the refused frame was to answer is given up on with the connection.
  if (!callback.calls.WaitFor(1)) return 8;
  return callback.replies() == kGivenUp ? 0 : 9;
}

// A handler that does not move while the service floods the largest broadcasts,
// more of them than the address space holds: the client keeps what its delivery
// budget allows and reads past the rest.
[[maybe_unused]] int SurviveAFloodOfBigBroadcasts(const std::string& endpoint) {
  rlimit limit{384u << 20, 384u << 20};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
  stub::StubServer server(endpoint);
  server.SetResponder([](const stub::Received& request) {
    stub::Response response;
    response.reply = "re:" + request.text;
    return response;
  });
  std::string why;
  if (!server.Start(why)) return 3;
  TessalyIPCMessageClient client(0x700000, true, true);
  Counter entered, release, handled;
  client.RegisterMessageCallback(kBroadcastType, [&](TagIPCMessageItem&) {
    entered.Add();
    release.WaitFor(1);
    handled.Add();
  });
  Request ping(1, "ping");
  TagIPCMessageItemRecv recv;
  if (!client.SendIPCMessage(ping.item, 0x660008, recv, kLimitMs)) return 4;
  const std::string big(ipc::kMaxPayload, 'b');
  for (int i = 0; i < 40; ++i) server.Broadcast(kBroadcastType, big);  // 640 MiB
  // Its reply comes after the flood and finds no room: given up on, and a sign
  // that every broadcast has been read.
  RecordingCallBack after;
  Request marker(3, "marker");
  if (!client.SendIPCMessageAsyn(marker.item, 0x660008, &after, kLimitMs)) return 5;
  if (!after.calls.WaitFor(1) || after.replies() != kGivenUp) return 9;
  // What the budget held is delivered; a reply then finds room again (all but the
  // last broadcast's bytes are given back by then).
  const size_t fits = ipc::kMaxDeliveryBytes / ipc::kMaxPayload;
  release.Add();
  if (!handled.WaitFor(fits)) return 6;
  Request pong(2, "pong");
  if (!client.SendIPCMessage(pong.item, 0x660008, recv, kLimitMs) || recv.data != "re:pong") return 7;
  return handled.Value() == fits ? 0 : 8;
}

// Runs `scenario` in a child process against a fresh endpoint; it must exit 0.
void ExpectSurvives([[maybe_unused]] int (*scenario)(const std::string& endpoint)) {
#if defined(TSY_SANITIZED)
  GTEST_SKIP() << "sanitizers reserve more address space than the limit";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string endpoint = FreshEndpoint();
  SetEnvironment("TESSALY_IPC_ENDPOINT", endpoint);
  EXPECT_EXIT(std::exit(scenario(endpoint)), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(ClientUnderAddressLimit, SurvivesAFrameAnnouncingOneGib) { ExpectSurvives(SurviveOneGibAnnouncement); }

TEST(ClientUnderAddressLimit, SurvivesAFloodOfBigBroadcasts) { ExpectSurvives(SurviveAFloodOfBigBroadcasts); }

}  // namespace
}  // namespace tsy::test
