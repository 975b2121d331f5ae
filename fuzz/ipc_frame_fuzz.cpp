// The bytes a peer sends on the connection, read frame by frame as the client's
// reader does. Every frame read must encode back to the bytes it came from.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ipcmessage/stream.h"
#include "ipcmessage/wire_format.h"

namespace {

class MemoryStream : public tsy::ipc::Stream {
 public:
  MemoryStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool ReadExact(void* buf, size_t n) override {
    if (n > size_ - pos_) return false;
    std::memcpy(buf, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  bool WriteAll(const void*, size_t, uint32_t) override { return false; }
  void Shutdown() override {}
  size_t pos() const { return pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryStream stream(data, size);
  for (;;) {
    size_t start = stream.pos();
    tsy::ipc::Frame frame;
    if (tsy::ipc::ReadFrame(stream, frame) != tsy::ipc::ReadResult::kFrame) break;
    std::string again = tsy::ipc::EncodeFrame(frame);
    if (again.size() != stream.pos() - start || std::memcmp(again.data(), data + start, again.size()) != 0)
      __builtin_trap();
  }
  return 0;
}
