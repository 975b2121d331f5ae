// The service side of the transport: waits for clients at the endpoint.
#pragma once

#include <memory>
#include <string>

#include "ipcmessage/stream.h"

namespace tsy::stub {

class Listener {
 public:
  virtual ~Listener() = default;
  // The next client's stream; null once Close has been called or on failure.
  virtual std::unique_ptr<ipc::Stream> Accept() = 0;
  // Wakes a blocked Accept; callable from any thread.
  virtual void Close() = 0;
};

// Claims the endpoint (host: a Unix socket path; Windows: a pipe name, refused
// when another process already made a pipe of that name). Null with `why` on failure.
std::unique_ptr<Listener> Listen(const std::string& endpoint, std::string& why);

}  // namespace tsy::stub
