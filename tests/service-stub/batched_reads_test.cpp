// The stand-in service reads what has arrived in one go and answers a read's
// frames in one write: frames cut anywhere must still come out whole and in
// order, and an answer's broadcasts must still follow it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ipcmessage/stream.h"
#include "ipcmessage/wire_format.h"
#include "service-stub/frame_reader.h"
#include "service-stub/server.h"
#include "support/ipc_peers.h"

namespace tsy::test {
namespace {

using ipc::FrameKind;

std::string Encoded(FrameKind kind, int32_t id, const std::string& text) {
  return ipc::EncodeFrame(ipc::Frame{kind, 0x80034, id, text});
}

// Every frame `bytes` holds, read `chunk` bytes at most at a time.
ipc::ReadResult ReadAllFrames(const std::string& bytes, size_t chunk, std::vector<stub::Received>& frames) {
  size_t at = 0;
  stub::FrameReader reader([&](char* buf, size_t need, size_t room) -> size_t {
    size_t got = 0;
    // Like a socket, hands over at most `chunk` per read, but at least `need`.
    while (got < need && at < bytes.size()) {
      const size_t n = std::min({chunk, room - got, bytes.size() - at});
      std::copy_n(bytes.data() + at, n, buf + got);
      at += n;
      got += n;
    }
    return got >= need ? got : 0;
  });
  ipc::ReadResult result;
  while ((result = reader.Next(frames)) == ipc::ReadResult::kFrame) {
  }
  return result;
}

TEST(FrameReader, FramesCutAnywhereComeOutWholeAndInOrder) {
  const std::string big(200 * 1024, 'b');  // larger than one read's buffer
  const std::string stream = Encoded(FrameKind::kRequest, 1, "one") + Encoded(FrameKind::kComplete, 1, "") +
                             Encoded(FrameKind::kRequest, 2, big) + Encoded(FrameKind::kRequest, 3, "three");
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{20}, size_t{23}, size_t{4096}, stream.size()}) {
    SCOPED_TRACE("read size " + std::to_string(chunk));
    std::vector<stub::Received> frames;
    EXPECT_EQ(ReadAllFrames(stream, chunk, frames), ipc::ReadResult::kClosed);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].text, "one");
    EXPECT_EQ(frames[1].kind, FrameKind::kComplete);
    EXPECT_EQ(frames[2].text, big);
    EXPECT_EQ(frames[3].id, 3);
    EXPECT_EQ(frames[3].text, "three");
  }
}

TEST(FrameReader, ARefusedHeaderEndsTheStreamAfterTheFramesBeforeIt) {
  std::string bad = Encoded(FrameKind::kRequest, 9, "x");
  bad[0] = 'X';  // the magic
  std::string cut = Encoded(FrameKind::kRequest, 2, "two");
  cut.resize(cut.size() - 1);
  struct Case {
    const char* what;
    std::string bytes;
    ipc::ReadResult result;
    size_t frames;
  } cases[] = {
      {"a bad header", Encoded(FrameKind::kRequest, 1, "one") + bad, ipc::ReadResult::kBadFrame, 1},
      {"a frame cut short", Encoded(FrameKind::kRequest, 1, "one") + cut, ipc::ReadResult::kClosed, 1},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {size_t{1}, c.bytes.size()}) {
      SCOPED_TRACE(std::string(c.what) + ", read size " + std::to_string(chunk));
      std::vector<stub::Received> frames;
      EXPECT_EQ(ReadAllFrames(c.bytes, chunk, frames), c.result);
      EXPECT_EQ(frames.size(), c.frames);
    }
  }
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
