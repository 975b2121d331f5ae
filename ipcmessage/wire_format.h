// The frame format shared by the client and the stand-in service.
//
// A frame is a 20-byte header, little-endian, then the payload:
//   u32 magic "TSYI" | u16 version | u16 kind | i32 message type | i32 message id | u32 payload length
// A header with a bad magic, another version, an unknown kind or a payload over
// kMaxPayload is refused before anything is allocated for the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tsy::ipc {

class Stream;

enum class FrameKind : uint16_t {
  kRequest = 1,    // client to service, answered by a reply with the same id
  kReply = 2,      // service to client
  kBroadcast = 3,  // service to client
  kComplete = 4,   // client to service: the id is done
};

constexpr uint32_t kFrameMagic = 0x49595354;  // "TSYI" read as little-endian bytes
constexpr uint16_t kFrameVersion = 1;
constexpr size_t kFrameHeaderSize = 20;
constexpr uint32_t kMaxPayload = 16u << 20;

struct Frame {
  FrameKind kind = FrameKind::kRequest;
  int32_t type = 0;
  int32_t id = 0;
  std::string payload;
};

struct FrameHeader {
  FrameKind kind;
  int32_t type;
  int32_t id;
  uint32_t length;
};

// Header bytes of `frame` followed by its payload. The payload must not exceed kMaxPayload.
std::string EncodeFrame(const Frame& frame);

// False for a header the protocol does not allow (magic, version, kind, length).
bool DecodeHeader(const unsigned char (&bytes)[kFrameHeaderSize], FrameHeader& header);

enum class ReadResult { kFrame, kClosed, kBadFrame };

// Reads the frames of one stream, through a buffer of its own when it has one, so
// one read of the stream serves the frames that came together. A frame's payload
// is taken from the buffer and then read straight into its place, never into the
// buffer first.
class FrameReader {
 public:
  // The buffer is made here, once for the stream; `bufferBytes` 0 reads no byte
  // the caller did not ask for.
  FrameReader(Stream& stream, size_t bufferBytes);
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  // Reads one header. kClosed: the stream ended or failed; kBadFrame: the header
  // was refused. Either way the connection is done.
  ReadResult ReadHeader(FrameHeader& header);
  // Reads the `length` payload bytes that follow a header into `payload`; false
  // when the stream ends or fails, or the bytes cannot be allocated.
  bool ReadPayload(uint32_t length, std::string& payload);
  // Reads past `length` payload bytes, allocating nothing, so the stream stays in
  // step with the frames; false when the stream ends or fails.
  bool SkipPayload(uint32_t length);
  // Reads one whole frame. kClosed: the stream ended or failed (a truncated frame
  // included); kBadFrame: the header was refused. Either way the connection is done.
  ReadResult ReadFrame(Frame& frame);
  // Appends the next frame and every whole frame that came with it, so a peer can
  // answer the frames of one read of the stream together. kClosed and kBadFrame as
  // ReadFrame, once the frames before the end are appended.
  ReadResult ReadFramesThatCame(std::vector<Frame>& frames);

 private:
  // Whether the buffer holds a whole frame, or a header to refuse: reading it then
  // waits for nothing.
  bool HoldsWholeFrame() const;
  bool Read(char* out, size_t n);
  // Refills the empty buffer with what the stream has; false when it ended.
  bool Fill();

  Stream& stream_;
  const size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  size_t begin_ = 0;  // the bytes read from the stream and not yet taken
  size_t end_ = 0;
};

// One read of each, unbuffered, as FrameReader's.
ReadResult ReadHeader(Stream& stream, FrameHeader& header);
bool ReadPayload(Stream& stream, uint32_t length, std::string& payload);
bool SkipPayload(Stream& stream, uint32_t length);
ReadResult ReadFrame(Stream& stream, Frame& frame);

// Writes one whole frame within `limitMs`; false on a write error, a write that
// ran out of time or a payload over the limit.
bool WriteFrame(Stream& stream, const Frame& frame, uint32_t limitMs);

}  // namespace tsy::ipc
