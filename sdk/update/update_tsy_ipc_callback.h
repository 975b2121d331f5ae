// The reply object of the core update request, which CheckAndUpdateTessaly sends
// past the pending list.
#pragma once

#include <string>

#include "sdk/ipc/held_ipc_callback.h"

namespace tsy {

// The reply is not read: it only ends the request.
class UpdateTsyIPCCallBack final : public HeldIPCCallBack {
 public:
  void OnReply(std::string& /*reply*/) override { MarkAnswered(); }
};

}  // namespace tsy
