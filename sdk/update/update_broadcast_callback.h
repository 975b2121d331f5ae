// The library's own broadcast callback, which applies the service's update
// broadcasts to the waiting requests.
#pragma once

// Declared before the class: mingw-w64's g++ otherwise exports the typeinfo of a
// class derived from an exported one, and the DLL's export table would grow.
#include <typeinfo>

#include "tessaly/callbacks.h"

namespace tsy {

class UpdateBroadcastCallBack final : public BaseSDKBroadcastCallBack {
 public:
  void OnBroadcast(const char* message) override;
};

}  // namespace tsy
