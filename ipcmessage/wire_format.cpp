#include "ipcmessage/wire_format.h"

#include "ipcmessage/stream.h"

namespace tsy::ipc {

namespace {

void PutU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

uint16_t GetU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t GetU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

bool IsKnownKind(uint16_t kind) {
  return kind >= static_cast<uint16_t>(FrameKind::kRequest) && kind <= static_cast<uint16_t>(FrameKind::kComplete);
}

}  // namespace

std::string EncodeFrame(const Frame& frame) {
  std::string out;
  out.reserve(kFrameHeaderSize + frame.payload.size());
  PutU32(out, kFrameMagic);
  PutU16(out, kFrameVersion);
  PutU16(out, static_cast<uint16_t>(frame.kind));
  PutU32(out, static_cast<uint32_t>(frame.type));
  PutU32(out, static_cast<uint32_t>(frame.id));
  PutU32(out, static_cast<uint32_t>(frame.payload.size()));
  out += frame.payload;
  return out;
}

bool DecodeHeader(const unsigned char (&bytes)[kFrameHeaderSize], FrameHeader& header) {
  if (GetU32(bytes) != kFrameMagic || GetU16(bytes + 4) != kFrameVersion) return false;
  uint16_t kind = GetU16(bytes + 6);
  uint32_t length = GetU32(bytes + 16);
  if (!IsKnownKind(kind) || length > kMaxPayload) return false;
  header.kind = static_cast<FrameKind>(kind);
  header.type = static_cast<int32_t>(GetU32(bytes + 8));
  header.id = static_cast<int32_t>(GetU32(bytes + 12));
  header.length = length;
  return true;
}

ReadResult ReadHeader(Stream& stream, FrameHeader& header) {
  unsigned char bytes[kFrameHeaderSize];
  if (!stream.ReadExact(bytes, sizeof bytes)) return ReadResult::kClosed;
  return DecodeHeader(bytes, header) ? ReadResult::kFrame : ReadResult::kBadFrame;
}

bool ReadPayload(Stream& stream, uint32_t length, std::string& payload) {
  try {
    // The length is checked by DecodeHeader, so this allocation is bounded by kMaxPayload.
    payload.assign(length, '\0');
  } catch (...) {
    // Out of memory: treated as a connection that broke, never as a reason to end.
    std::string().swap(payload);
    return false;
  }
  return length == 0 || stream.ReadExact(&payload[0], length);
}

bool SkipPayload(Stream& stream, uint32_t length) {
  char chunk[16 << 10];
  while (length > 0) {
    const uint32_t n = length < sizeof chunk ? length : static_cast<uint32_t>(sizeof chunk);
    if (!stream.ReadExact(chunk, n)) return false;
    length -= n;
  }
  return true;
}

ReadResult ReadFrame(Stream& stream, Frame& frame) {
  FrameHeader header;
  ReadResult result = ReadHeader(stream, header);
  if (result != ReadResult::kFrame) return result;
  frame.kind = header.kind;
  frame.type = header.type;
  frame.id = header.id;
  return ReadPayload(stream, header.length, frame.payload) ? ReadResult::kFrame : ReadResult::kClosed;
}

bool WriteFrame(Stream& stream, const Frame& frame, uint32_t limitMs) {
  if (frame.payload.size() > kMaxPayload) return false;
  std::string bytes = EncodeFrame(frame);
  return stream.WriteAll(bytes.data(), bytes.size(), limitMs);
}

}  // namespace tsy::ipc
