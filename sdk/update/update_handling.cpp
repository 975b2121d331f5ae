// What a request does when its reply says the service's components are being
// updated or must be updated: the prompt, the wait for a decision, the kit update.
#include <memory>

#include "sdk/codec/json_codec.h"
#include "sdk/common/constants.h"
#include "sdk/common/utils.h"
#include "sdk/ipc/request_manager.h"
#include "sdk/update/prompt_manager.h"
#include "sdk/update/update_kit_ipc_callback.h"

namespace tsy {

void QueueKitUpdateFor(BaseIPCCallBack& request) {
  std::string text;
  JsonCodec().ComposeUpdateKit(request.requestInfo, text);
  auto kit = std::make_unique<UpdateKitIPCCallBack>();
  kit->waitingRequest = &request;
  kit->waitingSerial = request.serial;
  kit->prebuiltMessage = text;
  kit->direct = true;
  RequestManager::GetInstance()->AddCallBack(kit.release());
}

bool BaseIPCCallBack::HandleUpdateCodes(const std::string& header, JsonCodec* codec) {
  std::string code;
  codec->GetErrorCode(header, code);
  PromptManager* prompt = PromptManager::GetInstance();
  if (code == kSvcCodeUpdating) {
    if (!prompt->IsShowing()) prompt->Post(kPromptUpdating);
    CompleteWithError(kSvcCodeUpdating, kSvcTextUpdating);
  } else if (code == kSvcCodeApiLevelLow) {
    awaitingDecision = true;
    if (!prompt->IsShowing()) prompt->Post(kPromptNeedUpdate);
  } else if (code == kSvcCodeUpdatingAgain) {
    CompleteWithError(kSvcCodeUpdating, kSvcTextUpdating);
  } else if (code == kSvcCodeApiLevelLowAgain || code == kSvcCodeForceUpdate) {
    awaitingDecision = true;
    QueueKitUpdateFor(*this);
  } else {
    return false;
  }
  return true;
}

void BaseIPCCallBack::HandleUpdateDecision(JsonCodec* /*codec*/) {
  if (decision != 1) {
    CompleteWithError(kSvcCodeUserDeclined, kSvcTextUserDeclined);
    return;
  }
  std::string version;
  ReadVridRegValue(kRegVersion, version);
  if (!VersionAtLeast(version, kUpdateVersionThreshold)) {
    QueueKitUpdateFor(*this);
    return;
  }
  // The components are recent enough already. Sending again would meet the same
  // answer and loop; with nothing on its way for this request it would otherwise
  // wait for good, so it ends here unless a kit update is under way for it.
  RequestManager* manager = RequestManager::GetInstance();
  if (!waitingKitUpdate && !manager->HasKitUpdateFor(*this))
    CompleteWithError(kSvcCodeUpdateFailed, kSvcTextUpdateFailed);
}

void UpdateKitIPCCallBack::OnReply(std::string& reply) {
  ReplyScope scope(*this);
  // What the reply means for the waiting request, worked out before the lock.
  bool kitUpdateStarted = false;
  std::string code = kCodeServiceResponseError;
  std::string reason = kTextServiceResponseError;
  if (!reply.empty()) {
    auto codec = std::make_unique<JsonCodec>();
    ReplyStatus status;
    char* body = nullptr;
    char* header = nullptr;
    codec->ParseReply(reply.c_str(), &body, &header, status);
    if (status.status_code == kCodeSuccess) {
      std::string errorCode;
      codec->GetErrorCode(std::string(header), errorCode);
      kitUpdateStarted = errorCode == kSvcCodeUpdateInvoked;
      code = kSvcCodeUpdateFailed;
      reason = kSvcTextUpdateFailed;
    } else {
      code = status.error_code;
      reason = status.error_reason;
    }
    FreeReplyTexts(codec.release(), body, header);
  }
  // The waiting request is not ours: it is changed, or its completion claimed,
  // under the pending lock, so it cannot be retired meanwhile.
  BaseIPCCallBack* waiting = waitingRequest;
  bool claimed = false;
  RequestManager::GetInstance()->ActOnPending(waiting, waitingSerial, [&](BaseIPCCallBack& r) {
    if (kitUpdateStarted) {
      r.waitingKitUpdate = true;
      r.kitName = r.requestInfo.srv_name;
    } else {
      claimed = r.TryClaim();
    }
  });
  if (claimed) waiting->CompleteClaimedWithError(code, reason);
  // Finished also when nobody waits any more, so the dispatcher retires it.
  finished = true;
}

}  // namespace tsy
