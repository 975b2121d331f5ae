#include "ipcmessage/wire_format.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ipcmessage/stream.h"

namespace tsy::ipc {
namespace {

// A stream that reads from a fixed string and then ends.
class StringStream : public Stream {
 public:
  explicit StringStream(std::string bytes) : bytes_(std::move(bytes)) {}
  bool ReadExact(void* buf, size_t n) override {
    if (bytes_.size() - pos_ < n) return false;
    std::memcpy(buf, bytes_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  bool WriteAll(const void* buf, size_t n, uint32_t) override {
    written_.append(static_cast<const char*>(buf), n);
    return true;
  }
  void Shutdown() override {}
  const std::string& written() const { return written_; }

 private:
  std::string bytes_;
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

TEST(WireFormat, WriteRefusesPayloadOverTheLimit) {
  StringStream wire("");
  EXPECT_FALSE(WriteFrame(wire, Frame{FrameKind::kRequest, 1, 1, std::string(kMaxPayload + 1, 'x')}, 0));
  EXPECT_TRUE(wire.written().empty());
}

}  // namespace
}  // namespace tsy::ipc
