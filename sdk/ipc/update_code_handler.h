// What a request does with a reply that says the service's components are being
// updated or must be updated. The update dialogue (sdk/update) provides it and the
// request manager holds it, so requests reach the prompt and the kit update
// without knowing them.
#pragma once

#include <string>

namespace tsy {

class BaseIPCCallBack;
class JsonCodec;

class UpdateCodeHandler {
 public:
  // True when `header` carries an update code, which is then handled for `request`.
  virtual bool HandleUpdateCodes(BaseIPCCallBack& request, const std::string& header, JsonCodec& codec) = 0;
  // The user's (or the service's) decision on an update, applied to `request`.
  virtual void HandleUpdateDecision(BaseIPCCallBack& request) = 0;

 protected:
  ~UpdateCodeHandler() = default;
};

}  // namespace tsy
