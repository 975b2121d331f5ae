// The frame format shared by the client and the stand-in service.
//
// A frame is a 20-byte header, little-endian, then the payload:
//   u32 magic "TSYI" | u16 version | u16 kind | i32 message type | i32 message id | u32 payload length
// A header with a bad magic, another version, an unknown kind or a payload over
// kMaxPayload is refused before anything is allocated for the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// Reads one header. kClosed: the stream ended or failed; kBadFrame: the header
// was refused. Either way the connection is done.
ReadResult ReadHeader(Stream& stream, FrameHeader& header);
// Reads the `length` payload bytes that follow a header into `payload`; false
// when the stream ends or fails, or the bytes cannot be allocated.
bool ReadPayload(Stream& stream, uint32_t length, std::string& payload);
// Reads past `length` payload bytes in small chunks, allocating nothing, so the
// stream stays in step with the frames; false when the stream ends or fails.
bool SkipPayload(Stream& stream, uint32_t length);

// Reads one whole frame. kClosed: the stream ended or failed (a truncated frame
// included); kBadFrame: the header was refused. Either way the connection is done.
ReadResult ReadFrame(Stream& stream, Frame& frame);

// Writes one whole frame within `limitMs`; false on a write error, a write that
// ran out of time or a payload over the limit.
bool WriteFrame(Stream& stream, const Frame& frame, uint32_t limitMs);

}  // namespace tsy::ipc
