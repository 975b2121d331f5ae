// What stands behind TessalyIPCMessageClient: the current session, the two
// delivery pools, the bytes they may hold and the broadcast handlers.
#pragma once

#include <memory>
#include <string>

#include "ipcmessage/delivery_pool.h"
#include "ipcmessage/session.h"
#include "platform/mutex.h"
#include "platform/thread_annotations.h"

namespace tsy::ipc {

class ClientCore {
 public:
  static constexpr size_t kMaxReplyThreads = 64;

  ClientCore();
  ~ClientCore();

  void SetHandler(int type, HandlerTable::Handler handler) TSY_EXCLUDES(mu_);
  bool Call(int type, int id, std::string text, uint32_t limitMs, std::string& reply) TSY_EXCLUDES(mu_);
  bool Post(int type, int id, std::string text, uint32_t limitMs, IPCCallBack* callback) TSY_EXCLUDES(mu_);
  void Complete(int id) TSY_EXCLUDES(mu_);
  void Start() TSY_EXCLUDES(mu_);
  // Gives up on the requests in flight; their give-ups, and the replies already
  // queued, are still delivered by the reply threads, which then end. Queued
  // broadcasts are dropped. Waits for no callback.
  void Stop() TSY_EXCLUDES(mu_);
  // The current session's, or while stopped the last one's (see Session).
  std::string LastConnectFailure() TSY_EXCLUDES(mu_);

 private:
  std::shared_ptr<Session> CurrentSession() TSY_EXCLUDES(mu_);
  // With `giveUp` false, the stop for unload: nothing more is queued for a
  // callback and what is queued is dropped; only a callback already running finishes.
  void Stop(bool giveUp) TSY_EXCLUDES(mu_);

  static constexpr size_t kMaxQueuedReplies = 1 << 16;
  static constexpr size_t kMaxQueuedBroadcasts = 4096;

  std::shared_ptr<DeliveryBudget> budget_ = std::make_shared<DeliveryBudget>(kMaxDeliveryBytes);
  DeliveryPool replies_{kMaxReplyThreads, kMaxQueuedReplies};
  DeliveryPool broadcasts_{1, kMaxQueuedBroadcasts};
  std::shared_ptr<HandlerTable> handlers_ = std::make_shared<HandlerTable>();
  platform::Mutex mu_;  // taken before a session's lock
  std::shared_ptr<Session> session_ TSY_GUARDED_BY(mu_);  // null while stopped
  // The session stopped last, while stopped: the ids its requests still hold.
  std::shared_ptr<Session> stopped_ TSY_GUARDED_BY(mu_);
};

// The client the process's free functions act on (the newest made); null when it
// has gone.
std::shared_ptr<ClientCore> CurrentClientCore();

}  // namespace tsy::ipc
