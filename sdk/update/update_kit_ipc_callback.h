// The kit-update request the library makes on behalf of a request whose reply said
// the service's components must be updated first.
#pragma once

#include <cstdint>
#include <string>

#include "sdk/ipc/base_ipc_callback.h"

namespace tsy {

class UpdateKitIPCCallBack : public BaseIPCCallBack {
 public:
  UpdateKitIPCCallBack() = default;
  void OnReply(std::string& reply) override;
  bool IsKitUpdateFor(const BaseIPCCallBack& request) const override;

  BaseIPCCallBack* waitingRequest = nullptr;  // not owned
  uint64_t waitingSerial = 0;                 // of waitingRequest
};

// Queues a kit-update request that names `request`'s srv_name as the kit; the
// dispatcher sends it on its next pass.
void QueueKitUpdateFor(BaseIPCCallBack& request);

}  // namespace tsy
