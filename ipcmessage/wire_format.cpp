/*
 * Turns frames into little-endian bytes and back, and reads them from a Stream through
 * FrameReader, whose bytes read but not yet taken lie between begin_ and end_. A header that was
 * accepted must be followed by ReadPayload or SkipPayload with its length, or payload bytes would
 * be parsed as the next header. The free functions make a bufferless reader for one call, so they
 * leave nothing behind in it; used on a stream that also has a buffered reader, they would miss
 * the bytes that reader holds.
 */
#include "ipcmessage/wire_format.h"

#include <algorithm>
#include <cstring>
#include <utility>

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
  // Each byte is widened before its shift: as a promoted int, a top byte of 0x80 or more would not
  // fit after moving 24 bits.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

bool IsKnownKind(uint16_t kind) {
  // Relies on the kinds being contiguous, 1 to 4; a kind added after kComplete needs this upper
  // bound moved.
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
  // All checks come before the first assignment, so a refused header leaves the caller's struct
  // untouched.
  if (!IsKnownKind(kind) || length > kMaxPayload) return false;
  header.kind = static_cast<FrameKind>(kind);
  header.type = static_cast<int32_t>(GetU32(bytes + 8));
  header.id = static_cast<int32_t>(GetU32(bytes + 12));
  header.length = length;
  return true;
}

FrameReader::FrameReader(Stream& stream, size_t bufferBytes)
    : stream_(stream), capacity_(bufferBytes), buffer_(bufferBytes > 0 ? new char[bufferBytes] : nullptr) {}

bool FrameReader::Fill() {
  // Overwrites from the start of the buffer, so it may be called only once begin_ has reached
  // end_.
  begin_ = 0;
  end_ = stream_.ReadSome(buffer_.get(), capacity_);
  return end_ > 0;
}

bool FrameReader::Read(char* out, size_t n) {
  for (;;) {
    // With 4096 bytes of capacity, 100 held and 5000 wanted, 100 are copied and the other 4900
    // bypass the buffer; had 3000 been wanted, the missing 2900 would come through Fill, over
    // several rounds if the stream delivers less.
    const size_t take = std::min(n, end_ - begin_);
    if (take > 0) {
      std::memcpy(out, buffer_.get() + begin_, take);
      begin_ += take;
      out += take;
      n -= take;
    }
    if (n == 0) return true;
    // What no longer fits the buffer goes straight to its place.
    if (n >= capacity_) return stream_.ReadExact(out, n);
    if (!Fill()) return false;
  }
}

ReadResult FrameReader::ReadHeader(FrameHeader& header) {
  unsigned char bytes[kFrameHeaderSize];
  if (!Read(reinterpret_cast<char*>(bytes), sizeof bytes)) return ReadResult::kClosed;
  return DecodeHeader(bytes, header) ? ReadResult::kFrame : ReadResult::kBadFrame;
}

bool FrameReader::ReadPayload(uint32_t length, std::string& payload) {
  try {
    // The length is checked by DecodeHeader, so this allocation is bounded by kMaxPayload.
    payload.assign(length, '\0');
  } catch (...) {
    // Out of memory: treated as a connection that broke, never as a reason to end.
    std::string().swap(payload);
    // The payload is still unread at this point, so the stream is out of step and cannot be used
    // for another frame.
    return false;
  }
  return length == 0 || Read(&payload[0], length);
}

bool FrameReader::SkipPayload(uint32_t length) {
  char chunk[16 << 10];  // unbuffered: the bytes pass through here
  while (length > 0) {
    // A refill may bring bytes beyond this payload; they stay buffered for the next header.
    if (begin_ == end_ && capacity_ > 0 && !Fill()) return false;
    const size_t held = end_ - begin_;
    if (held > 0) {
      const size_t n = std::min<size_t>(length, held);
      begin_ += n;
      length -= static_cast<uint32_t>(n);
      continue;
    }
    // Unbuffered, 40000 bytes go as 16384, 16384 and 7232.
    const uint32_t n = length < sizeof chunk ? length : static_cast<uint32_t>(sizeof chunk);
    if (!stream_.ReadExact(chunk, n)) return false;
    length -= n;
  }
  return true;
}

ReadResult FrameReader::ReadFrame(Frame& frame) {
  FrameHeader header;
  ReadResult result = ReadHeader(header);
  if (result != ReadResult::kFrame) return result;
  frame.kind = header.kind;
  frame.type = header.type;
  frame.id = header.id;
  return ReadPayload(header.length, frame.payload) ? ReadResult::kFrame : ReadResult::kClosed;
}

bool FrameReader::HoldsWholeFrame() const {
  const size_t held = end_ - begin_;
  if (held < kFrameHeaderSize) return false;
  unsigned char bytes[kFrameHeaderSize];
  std::memcpy(bytes, buffer_.get() + begin_, sizeof bytes);
  FrameHeader header;
  // With 50 bytes held, a payload length of 30 counts as whole and 31 does not.
  return !DecodeHeader(bytes, header) || held - kFrameHeaderSize >= header.length;
}

ReadResult FrameReader::ReadFramesThatCame(std::vector<Frame>& frames) {
  // Only the first pass may wait on the stream. A frame held in part ends the batch and stays
  // buffered for the next call; without a buffer, each call yields at most one frame.
  do {
    Frame frame;
    const ReadResult result = ReadFrame(frame);
    if (result != ReadResult::kFrame) return result;
    frames.push_back(std::move(frame));
  } while (HoldsWholeFrame());
  return ReadResult::kFrame;
}

ReadResult ReadHeader(Stream& stream, FrameHeader& header) { return FrameReader(stream, 0).ReadHeader(header); }

bool ReadPayload(Stream& stream, uint32_t length, std::string& payload) {
  return FrameReader(stream, 0).ReadPayload(length, payload);
}

bool SkipPayload(Stream& stream, uint32_t length) { return FrameReader(stream, 0).SkipPayload(length); }

ReadResult ReadFrame(Stream& stream, Frame& frame) { return FrameReader(stream, 0).ReadFrame(frame); }

bool WriteFrame(Stream& stream, const Frame& frame, uint32_t limitMs) {
  // Checked before encoding, since the peer's DecodeHeader would refuse the length and the
  // connection would be lost.
  if (frame.payload.size() > kMaxPayload) return false;
  std::string bytes = EncodeFrame(frame);
  return stream.WriteAll(bytes.data(), bytes.size(), limitMs);
}

}  // namespace tsy::ipc
