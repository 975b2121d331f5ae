// Update broadcasts and the prompt's answer, applied to the pending requests.
#include <cstdlib>
#include <memory>

#include "sdk/codec/json_codec.h"
#include "sdk/common/constants.h"
#include "sdk/ipc/client_manager.h"
#include "sdk/ipc/request_manager.h"
#include "sdk/update/update_broadcast_callback.h"
#include "tessaly/base_sdk.h"

namespace tsy {

void UpdateBroadcastCallBack::OnBroadcast(const char* message) {
  std::string text(message);
  JsonCodec codec;
  std::string action;
  codec.GetBroadcastAction(text, action);
  if (action != kActionUpdateKit && action != kActionUpdateKitUserConfirm) return;
  UpdateNotifyMsg msg;
  codec.ParseUpdateNotify(text, msg);
  if (msg.action == kActionUpdateKitUserConfirm)
    RequestManager::GetInstance()->OnUpdateConfirm(msg);
  else
    RequestManager::GetInstance()->OnKitUpdated(msg);
}

// The mark is the last touch of the object: from then on it may be freed.
void UpdateTsyIPCCallBack::OnReply(std::string& /*reply*/) { answered_ = true; }

void RequestManager::OnKitUpdated(const UpdateNotifyMsg& msg) {
  ForEachPending([&msg](BaseIPCCallBack& request) {
    if (!request.waitingKitUpdate) return;
    int level = std::atoi(request.requestInfo.apiLevel.c_str());
    bool found = false;
    for (const KitInfo& kit : msg.kits) {
      if (kit.kitName == request.requestInfo.srv_name && kit.apiLevel >= level) {
        found = true;
        break;
      }
    }
    if (found) {
      // Sent again on the dispatcher's next pass, texts and limits unchanged.
      request.waitingKitUpdate = false;
      request.sent = false;
    } else {
      request.kitUpdateFailed = true;
    }
  });
}

void RequestManager::OnUpdateConfirm(const UpdateNotifyMsg& msg) {
  ForEachPending([&msg](BaseIPCCallBack& request) {
    if (request.awaitingDecision && request.decision == -1) request.decision = msg.isUserAgree;
  });
}

void RequestManager::SetUserUpdateChoice(bool agreed) {
  ForEachPending([agreed](BaseIPCCallBack& request) {
    if (request.awaitingDecision) request.decision = agreed ? 1 : 2;
  });
}

}  // namespace tsy

void CheckAndUpdateTessaly() {
  using namespace tsy;
  RequestInfo info;
  info.srv_name = kSrvNameFramework;
  std::string text;
  JsonCodec().ComposeUpdateKit(info, text);
  ClientManager* client = ClientManager::GetInstance();
  auto request = std::make_unique<UpdateTsyIPCCallBack>();
  UpdateTsyIPCCallBack* raw = request.release();
  // A failed send deletes the object; a sent one stays the library's until its
  // OnReply has run.
  if (client->SendMessageAsyn(text, raw)) client->Adopt(std::unique_ptr<UpdateTsyIPCCallBack>(raw));
}
