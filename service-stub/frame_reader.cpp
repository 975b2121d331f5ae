#include "service-stub/frame_reader.h"

#include <cstring>
#include <new>
#include <utility>

namespace tsy::stub {

namespace {

// Room for many small frames per read; a larger frame grows the buffer to its size.
constexpr size_t kInitialBuffer = 64 * 1024;

}  // namespace

FrameReader::FrameReader(Read read) : read_(std::move(read)), buffer_(kInitialBuffer) {}

bool FrameReader::Decode(std::vector<Received>& frames) {
  for (;;) {
    const size_t have = end_ - begin_;
    if (have < ipc::kFrameHeaderSize) {
      need_ = ipc::kFrameHeaderSize;
      return true;
    }
    unsigned char head[ipc::kFrameHeaderSize];
    std::memcpy(head, buffer_.data() + begin_, sizeof head);
    ipc::FrameHeader h{};
    if (!ipc::DecodeHeader(head, h)) return false;
    need_ = ipc::kFrameHeaderSize + h.length;
    if (have < need_) return true;
    const char* payload = buffer_.data() + begin_ + ipc::kFrameHeaderSize;
    frames.push_back(Received{h.kind, h.type, h.id, std::string(payload, h.length)});
    begin_ += need_;
  }
}

ipc::ReadResult FrameReader::Next(std::vector<Received>& frames) {
  const size_t before = frames.size();
  for (;;) {
    if (!Decode(frames)) return ipc::ReadResult::kBadFrame;
    if (frames.size() > before) return ipc::ReadResult::kFrame;
    // The undecoded bytes go to the front, and the buffer grows to hold the
    // frame they begin (its length was checked against the limit by its header).
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    // A frame whose bytes cannot be had ends the stream, as a failed read does.
    try {
      if (buffer_.size() < need_) buffer_.resize(need_);
    } catch (const std::bad_alloc&) {
      return ipc::ReadResult::kClosed;
    }
    size_t got = read_(buffer_.data() + end_, need_ - end_, buffer_.size() - end_);
    if (got == 0) return ipc::ReadResult::kClosed;
    end_ += got;
  }
}

}  // namespace tsy::stub
