// Frames out of a byte stream, read in pieces as large as have arrived: one read
// takes every frame a peer put on the wire since the last one, where reading a
// frame at a time costs two reads each.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "ipcmessage/wire_format.h"
#include "service-stub/server.h"

namespace tsy::stub {

class FrameReader {
 public:
  // At least `need` (>= 1) and at most `room` bytes into `buf`: how many, 0 when
  // the stream ended or failed first.
  using Read = std::function<size_t(char* buf, size_t need, size_t room)>;

  explicit FrameReader(Read read);

  // Appends to `frames` every whole frame of the next read (at least one). kClosed:
  // the stream ended (a frame cut short included); kBadFrame: a header was refused,
  // and the frames before it were appended. Either way the stream is done.
  ipc::ReadResult Next(std::vector<Received>& frames);

 private:
  // Decodes the whole frames buffered; false at a refused header.
  bool Decode(std::vector<Received>& frames);

  Read read_;
  std::vector<char> buffer_;
  size_t begin_ = 0;  // the first byte not yet decoded
  size_t end_ = 0;    // past the last byte read
  size_t need_ = ipc::kFrameHeaderSize;  // bytes from begin_ the next frame takes, as far as known
};

}  // namespace tsy::stub
