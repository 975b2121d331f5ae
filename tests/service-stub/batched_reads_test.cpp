// The stand-in service answers the frames of one read in one write: an answer's
// broadcasts must still follow it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ipcmessage/stream.h"
#include "ipcmessage/wire_format.h"
#include "service-stub/server.h"
#include "support/ipc_peers.h"

namespace tsy::test {
namespace {

using ipc::FrameKind;

std::string Encoded(FrameKind kind, int32_t id, const std::string& text) {
  return ipc::EncodeFrame(ipc::Frame{kind, 0x80034, id, text});
}

// Requests written at once are answered in their order, the broadcast one of them
// asks for after its own reply, whether or not the service records.
TEST(StubServer, RequestsSentAtOnceAreAnsweredInOrderWithBroadcastsAfterTheirReply) {
  for (bool recording : {true, false}) {
    SCOPED_TRACE(recording ? "recording" : "not recording");
    const std::string endpoint = FreshEndpoint();
    stub::StubServer server(endpoint);
    server.SetRecording(recording);
    server.SetResponder([](const stub::Received& request) {
      stub::Response r;
      r.reply = "reply " + request.text;
      if (request.id == 2) r.broadcasts = {"after two"};
      return r;
    });
    std::string why;
    ASSERT_TRUE(server.Start(why)) << why;
    std::unique_ptr<ipc::Stream> client = ipc::ConnectToService(endpoint, true, why);
    ASSERT_TRUE(client) << why;
    std::string batch;
    for (int32_t id = 1; id <= 4; ++id) batch += Encoded(FrameKind::kRequest, id, std::to_string(id));
    ASSERT_TRUE(client->WriteAll(batch.data(), batch.size(), 10000));

    std::vector<std::string> seen;
    ipc::Frame frame;
    while (seen.size() < 5 && ipc::ReadFrame(*client, frame) == ipc::ReadResult::kFrame)
      seen.push_back(frame.kind == FrameKind::kBroadcast ? "broadcast " + frame.payload : frame.payload);
    EXPECT_EQ(seen, (std::vector<std::string>{"reply 1", "reply 2", "broadcast after two", "reply 3", "reply 4"}));
    EXPECT_EQ(server.RequestsReceived(), 4u);
    EXPECT_EQ(server.Frames().size(), recording ? 4u : 0u);
    EXPECT_EQ(server.Reply(1, "again"), recording);
    client->Shutdown();
    server.Stop();
  }
}

}  // namespace
}  // namespace tsy::test
