// The update dialogue's answer to a reply that carries an update code: the prompt,
// the wait for a decision, the kit update. The request manager holds it as its
// update-code handler.
#pragma once

#include <string>

#include "sdk/ipc/update_code_handler.h"

namespace tsy {

// Holds no data: one serves every request, from any thread.
class UpdateHandling final : public UpdateCodeHandler {
 public:
  bool HandleUpdateCodes(BaseIPCCallBack& request, const std::string& header, JsonCodec& codec) override;
  void HandleUpdateDecision(BaseIPCCallBack& request) override;
};

}  // namespace tsy
