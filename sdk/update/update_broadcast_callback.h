// The library's own broadcast callback, which applies the service's update
// broadcasts to the waiting requests.
#pragma once

#include "tessaly/callbacks.h"

namespace tsy {

class UpdateBroadcastCallBack final : public BaseSDKBroadcastCallBack {
 public:
  void OnBroadcast(const char* message) override;
};

}  // namespace tsy
