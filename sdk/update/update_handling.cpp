// What a request does when its reply says the service's components are being
// updated or must be updated: the prompt, the wait for a decision, the kit update.
#include "sdk/update/update_handling.h"

#include "sdk/codec/json_codec.h"
#include "sdk/common/constants.h"
#include "sdk/common/utils.h"
#include "sdk/ipc/base_ipc_callback.h"
#include "sdk/ipc/request_manager.h"
#include "sdk/update/prompt_manager.h"
#include "sdk/update/update_kit_ipc_callback.h"

namespace tsy {

bool UpdateHandling::HandleUpdateCodes(BaseIPCCallBack& request, const std::string& header, JsonCodec& codec) {
  std::string code;
  codec.GetErrorCode(header, code);
  PromptManager* prompt = PromptManager::GetInstance();
  if (code == kSvcCodeUpdating) {
    if (!prompt->IsShowing()) prompt->Post(kPromptUpdating);
    request.CompleteWithError(kSvcCodeUpdating, kSvcTextUpdating);
  } else if (code == kSvcCodeApiLevelLow) {
    request.awaitingDecision = true;
    if (!prompt->IsShowing()) prompt->Post(kPromptNeedUpdate);
  } else if (code == kSvcCodeUpdatingAgain) {
    request.CompleteWithError(kSvcCodeUpdating, kSvcTextUpdating);
  } else if (code == kSvcCodeApiLevelLowAgain || code == kSvcCodeForceUpdate) {
    request.awaitingDecision = true;
    QueueKitUpdateFor(request);
  } else {
    return false;
  }
  return true;
}

void UpdateHandling::HandleUpdateDecision(BaseIPCCallBack& request) {
  if (request.decision != 1) {
    request.CompleteWithError(kSvcCodeUserDeclined, kSvcTextUserDeclined);
    return;
  }
  std::string version;
  ReadVridRegValue(kRegVersion, version);
  if (!VersionAtLeast(version, kUpdateVersionThreshold)) {
    QueueKitUpdateFor(request);
    return;
  }
  // The components are recent enough already. Sending again would meet the same
  // answer and loop; with nothing on its way for this request it would otherwise
  // wait for good, so it ends here unless a kit update is under way for it.
  RequestManager* manager = RequestManager::GetInstance();
  if (!request.waitingKitUpdate && !manager->HasKitUpdateFor(request))
    request.CompleteWithError(kSvcCodeUpdateFailed, kSvcTextUpdateFailed);
}

}  // namespace tsy
