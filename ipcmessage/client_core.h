// What stands behind TessalyIPCMessageClient: the current session, the two
// delivery pools, the bytes they may hold and the broadcast handlers.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "ipcmessage/delivery_pool.h"
#include "ipcmessage/session.h"

namespace tsy::ipc {

class ClientCore {
 public:
  static constexpr size_t kMaxReplyThreads = 64;

  ClientCore();
  ~ClientCore();

  void SetHandler(int type, HandlerTable::Handler handler);
  bool Call(int type, int id, std::string text, uint32_t limit_ms, std::string* reply);
  bool Post(int type, int id, std::string text, uint32_t limit_ms, IPCCallBack* callback);
  void Complete(int id);
  void Start();
  // Gives up on the requests in flight; their give-ups, and the replies already
  // queued, are still delivered by the reply threads, which then end. Queued
  // broadcasts are dropped. Waits for no callback.
  void Stop();

 private:
  std::shared_ptr<Session> Current();
  // With `give_up` false, the stop for unload: nothing more is queued for a
  // callback and what is queued is dropped; only a callback already running finishes.
  void Stop(bool give_up);

  static constexpr size_t kMaxQueuedReplies = 1 << 16;
  static constexpr size_t kMaxQueuedBroadcasts = 4096;

  std::shared_ptr<DeliveryBudget> budget_ = std::make_shared<DeliveryBudget>(kMaxDeliveryBytes);
  DeliveryPool replies_{kMaxReplyThreads, kMaxQueuedReplies};
  DeliveryPool broadcasts_{1, kMaxQueuedBroadcasts};
  std::shared_ptr<HandlerTable> handlers_ = std::make_shared<HandlerTable>();
  std::mutex mu_;  // taken before a session's lock
  std::shared_ptr<Session> session_;  // null while stopped
  // The session stopped last, while stopped: the ids its requests still hold.
  std::shared_ptr<Session> stopped_;
};

}  // namespace tsy::ipc
