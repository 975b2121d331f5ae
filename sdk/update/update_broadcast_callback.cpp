// Update broadcasts, handed to the request manager, which applies them to the
// pending requests.
#include "sdk/update/update_broadcast_callback.h"

#include <string>

#include "sdk/codec/json_codec.h"
#include "sdk/common/constants.h"
#include "sdk/ipc/request_manager.h"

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

}  // namespace tsy
