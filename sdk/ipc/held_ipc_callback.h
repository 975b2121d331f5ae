// A request the library sends past the pending list (the core update request): the
// client manager holds it from its send until the IPC client is done with it.
#pragma once

#include <atomic>

#include "sdk/ipc/base_ipc_callback.h"

namespace tsy {

class HeldIPCCallBack : public BaseIPCCallBack {
 public:
  // Whether OnReply has run; once it has, the object waits only for its notice.
  bool Answered() const { return answered_.load(); }

 protected:
  // The last touch of the object in OnReply: from then on it may be freed.
  void MarkAnswered() { answered_ = true; }

 private:
  // seq_cst: the dispatcher that reads it set frees the object after all that OnReply did.
  std::atomic<bool> answered_{false};
};

}  // namespace tsy
