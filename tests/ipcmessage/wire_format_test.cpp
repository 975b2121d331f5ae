#include "ipcmessage/wire_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ipcmessage/stream.h"

namespace tsy::ipc {
namespace {

// A stream that reads from a fixed string and then ends; ReadSome hands out at
// most `some` bytes at a time, as a socket hands out what has come.
class StringStream : public Stream {
 public:
  explicit StringStream(std::string bytes, size_t some = 1) : bytes_(std::move(bytes)), some_(some) {}
  bool ReadExact(void* buf, size_t n) override {
    if (bytes_.size() - pos_ < n) return false;
    std::memcpy(buf, bytes_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  size_t ReadSome(void* buf, size_t n) override {
    const size_t got = std::min({n, some_, bytes_.size() - pos_});
    return got > 0 && ReadExact(buf, got) ? got : 0;
  }
  bool WriteAll(const void* buf, size_t n, uint32_t) override {
    written_.append(static_cast<const char*>(buf), n);
    return true;
  }
  void Shutdown() override {}
  const std::string& written() const { return written_; }

 private:
  std::string bytes_;
  size_t some_;
  size_t pos_ = 0;
  std::string written_;
};

std::string Header(uint32_t magic, uint16_t version, uint16_t kind, uint32_t length) {
  std::string h = EncodeFrame(Frame{FrameKind::kReply, 0x80034, 7, std::string()});
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
  };
  put32(0, magic);
  h[4] = static_cast<char>(version & 0xff);
  h[5] = static_cast<char>(version >> 8);
  h[6] = static_cast<char>(kind & 0xff);
  h[7] = static_cast<char>(kind >> 8);
  put32(16, length);
  return h;
}

TEST(WireFormat, RoundTripsEveryKindLittleEndian) {
  for (FrameKind kind : {FrameKind::kRequest, FrameKind::kReply, FrameKind::kBroadcast, FrameKind::kComplete}) {
    Frame out{kind, 0x80035, -12345, std::string("text\0with nul", 13)};
    StringStream wire("");
    ASSERT_TRUE(WriteFrame(wire, out, 0));
    const std::string& bytes = wire.written();
    ASSERT_EQ(bytes.size(), kFrameHeaderSize + 13);
    EXPECT_EQ(bytes.substr(0, 4), "TSYI");
    EXPECT_EQ(static_cast<unsigned char>(bytes[8]), 0x35);  // type, low byte first

    StringStream in(bytes);
    Frame back;
    ASSERT_EQ(ReadFrame(in, back), ReadResult::kFrame);
    EXPECT_EQ(back.kind, kind);
    EXPECT_EQ(back.type, 0x80035);
    EXPECT_EQ(back.id, -12345);
    EXPECT_EQ(back.payload, out.payload);
  }
}

TEST(WireFormat, RefusesHeadersBeforeReadingThePayload) {
  struct Case {
    const char* what;
    std::string bytes;
    ReadResult expected;
  } cases[] = {
      {"bad magic", Header(0x41414141, kFrameVersion, 2, 0), ReadResult::kBadFrame},
      {"other version", Header(kFrameMagic, 2, 2, 0), ReadResult::kBadFrame},
      {"kind 0", Header(kFrameMagic, kFrameVersion, 0, 0), ReadResult::kBadFrame},
      {"kind 5", Header(kFrameMagic, kFrameVersion, 5, 0), ReadResult::kBadFrame},
      {"one byte over 16 MiB", Header(kFrameMagic, kFrameVersion, 2, kMaxPayload + 1), ReadResult::kBadFrame},
      {"1 GiB", Header(kFrameMagic, kFrameVersion, 2, 1u << 30), ReadResult::kBadFrame},
      {"4 GiB - 1", Header(kFrameMagic, kFrameVersion, 2, 0xffffffffu), ReadResult::kBadFrame},
      {"truncated header", Header(kFrameMagic, kFrameVersion, 2, 0).substr(0, 11), ReadResult::kClosed},
      {"truncated payload", Header(kFrameMagic, kFrameVersion, 2, 100) + "short", ReadResult::kClosed},
      {"exactly 16 MiB announced, nothing sent", Header(kFrameMagic, kFrameVersion, 2, kMaxPayload),
       ReadResult::kClosed},
  };
  for (const Case& c : cases) {
    StringStream in(c.bytes);
    Frame frame;
    EXPECT_EQ(ReadFrame(in, frame), c.expected) << c.what;
  }
}

// Frames that straddle the buffer's end, a payload larger than the buffer and
// payloads read past: each read of the stream gives what it has, in odd sizes.
TEST(WireFormat, BufferedReaderKeepsInStepWhereverTheReadsEnd) {
  const std::vector<Frame> frames = {
      {FrameKind::kReply, 1, 1, "first"},
      {FrameKind::kBroadcast, 2, 2, std::string(100, 'b')},  // skipped
      {FrameKind::kReply, 3, 3, std::string()},
      {FrameKind::kReply, 4, 4, std::string(1000, 'x')},  // past the buffer
      {FrameKind::kRequest, 5, 5, std::string(70, 'r')},  // skipped
      {FrameKind::kReply, 6, 6, "last"},
  };
  std::string bytes;
  for (const Frame& f : frames) bytes += EncodeFrame(f);
  for (size_t some : {size_t{1}, size_t{7}, size_t{20}, size_t{64}, size_t{4096}}) {
    for (size_t buffer : {size_t{0}, size_t{21}, size_t{64}, size_t{4096}}) {
      SCOPED_TRACE("reads of " + std::to_string(some) + ", buffer " + std::to_string(buffer));
      StringStream in(bytes, some);
      FrameReader reader(in, buffer);
      for (const Frame& f : frames) {
        FrameHeader header;
        ASSERT_EQ(reader.ReadHeader(header), ReadResult::kFrame);
        EXPECT_EQ(header.id, f.id);
        if (f.kind == FrameKind::kBroadcast || f.kind == FrameKind::kRequest) {
          ASSERT_TRUE(reader.SkipPayload(header.length));
          continue;
        }
        std::string payload;
        ASSERT_TRUE(reader.ReadPayload(header.length, payload));
        EXPECT_EQ(payload, f.payload);
      }
      FrameHeader header;
      EXPECT_EQ(reader.ReadHeader(header), ReadResult::kClosed);
    }
  }
}

// A peer answers the frames of one read together: each call hands over the frames
// that came with the read that began it, whole and in order wherever the reads
// cut them, and the frames before a refused or cut-short one.
TEST(WireFormat, FramesThatCameTogetherAreReadTogether) {
  std::string bad = EncodeFrame(Frame{FrameKind::kRequest, 1, 9, "x"});
  bad[0] = 'X';  // the magic
  std::string cut = EncodeFrame(Frame{FrameKind::kRequest, 1, 2, "two"});
  cut.resize(cut.size() - 1);
  const std::string big(5000, 'b');  // past the buffer
  const std::string good = EncodeFrame(Frame{FrameKind::kRequest, 1, 1, "one"}) +
                           EncodeFrame(Frame{FrameKind::kComplete, 0, 1, ""}) +
                           EncodeFrame(Frame{FrameKind::kRequest, 1, 2, big}) +
                           EncodeFrame(Frame{FrameKind::kRequest, 1, 3, "three"});
  struct Case {
    const char* what;
    std::string bytes;
    ReadResult end;
    std::vector<int32_t> ids;
    size_t callsInOneRead;  // that brought frames and asked for more
  } cases[] = {
      {"whole frames", good, ReadResult::kClosed, {1, 1, 2, 3}, 2},
      {"then a refused header", good + bad, ReadResult::kBadFrame, {1, 1, 2, 3}, 1},
      {"then a frame cut short", good + cut, ReadResult::kClosed, {1, 1, 2, 3}, 2},
  };
  for (const Case& c : cases) {
    for (size_t some : {size_t{1}, size_t{23}, size_t{4096}, c.bytes.size()}) {
      SCOPED_TRACE(std::string(c.what) + ", reads of " + std::to_string(some));
      StringStream in(c.bytes, some);
      FrameReader reader(in, 4096);
      std::vector<Frame> frames;
      size_t calls = 0;
      ReadResult result;
      while ((result = reader.ReadFramesThatCame(frames)) == ReadResult::kFrame) ++calls;
      EXPECT_EQ(result, c.end);
      std::vector<int32_t> ids;
      for (const Frame& f : frames) ids.push_back(f.id);
      EXPECT_EQ(ids, c.ids);
      EXPECT_EQ(frames[2].payload, big);
      // Reads of a byte bring one frame each; one read of everything brings the
      // frames before the one past the buffer in one call, and the rest in the next.
      if (some == 1) {
        EXPECT_EQ(calls, 4u);
      } else if (some == c.bytes.size()) {
        EXPECT_EQ(calls, c.callsInOneRead);
      }
    }
  }
}

TEST(WireFormat, WriteRefusesPayloadOverTheLimit) {
  StringStream wire("");
  EXPECT_FALSE(WriteFrame(wire, Frame{FrameKind::kRequest, 1, 1, std::string(kMaxPayload + 1, 'x')}, 0));
  EXPECT_TRUE(wire.written().empty());
}

}  // namespace
}  // namespace tsy::ipc
