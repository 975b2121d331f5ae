// The service side of the transport: waits for clients at the endpoint.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "ipcmessage/stream.h"

namespace tsy::stub {

// A client's stream as the service holds it: the transport's own stream, and a
// read of whatever has arrived, so one read takes every frame a client sent at once.
class ClientStream : public ipc::Stream {
 public:
  explicit ClientStream(std::unique_ptr<ipc::Stream> stream) : stream_(std::move(stream)) {}
  bool ReadExact(void* buf, size_t n) override { return stream_->ReadExact(buf, n); }
  bool WriteAll(const void* buf, size_t n, uint32_t limitMs) override { return stream_->WriteAll(buf, n, limitMs); }
  void Shutdown() override { stream_->Shutdown(); }
  // At least `need` (>= 1) and at most `room` bytes into `buf`: how many, 0 when the
  // stream ends or fails first or was shut down.
  virtual size_t ReadSome(char* buf, size_t need, size_t room) = 0;

 protected:
  std::unique_ptr<ipc::Stream> stream_;
};

class Listener {
 public:
  virtual ~Listener() = default;
  // The next client's stream; null once Close has been called or on failure.
  virtual std::unique_ptr<ClientStream> Accept() = 0;
  // Wakes a blocked Accept; callable from any thread.
  virtual void Close() = 0;
};

// Claims the endpoint (host: a Unix socket path; Windows: a pipe name, refused
// when another process already made a pipe of that name). Null with `why` on failure.
std::unique_ptr<Listener> Listen(const std::string& endpoint, std::string& why);

}  // namespace tsy::stub
