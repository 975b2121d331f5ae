#include "sdk/update/update_kit_ipc_callback.h"

#include <memory>

#include "sdk/codec/json_codec.h"
#include "sdk/common/constants.h"
#include "sdk/ipc/request_manager.h"

namespace tsy {

void QueueKitUpdateFor(BaseIPCCallBack& request) {
  std::string text;
  JsonCodec().ComposeUpdateKit(request.requestInfo, text);
  auto kit = std::make_unique<UpdateKitIPCCallBack>();
  kit->waitingRequest = &request;
  kit->waitingSerial = request.serial;
  kit->prebuiltMessage = text;
  kit->direct = true;
  RequestManager::GetInstance()->AddCallBack(std::move(kit));
}

bool UpdateKitIPCCallBack::IsKitUpdateFor(const BaseIPCCallBack& request) const {
  return waitingRequest == &request && waitingSerial == request.serial;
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
    codec->ParseReply(reply.c_str(), body, header, status);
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
