// The library's own broadcast callback, which applies the service's update
// broadcasts to the waiting requests, and the reply object of the core update
// request.
#pragma once

#include <atomic>
#include <string>

#include "sdk/ipc/base_ipc_callback.h"
#include "tessaly/callbacks.h"

namespace tsy {

class UpdateBroadcastCallBack final : public BaseSDKBroadcastCallBack {
 public:
  void OnBroadcast(const char* message) override;
};

// The core update request's reply is not read: it only ends the request.
class UpdateTsyIPCCallBack : public BaseIPCCallBack {
 public:
  void OnReply(std::string& reply) override;
  // Whether OnReply has run; once it has, the object waits only for its notice.
  bool Answered() const { return answered_.load(); }

 private:
  std::atomic<bool> answered_{false};
};

}  // namespace tsy
