// What stands behind TessalyIPCMessageClient: the current session, the two
// delivery pools and the broadcast handlers.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "ipcmessage/delivery_pool.h"
#include "ipcmessage/session.h"

namespace tsy::ipc {

class ClientCore {
 public:
  ClientCore();
  ~ClientCore();

  void SetHandler(int type, HandlerTable::Handler handler);
  bool Call(int type, int id, std::string text, uint32_t limit_ms, std::string* reply);
  bool Post(int type, int id, std::string text, uint32_t limit_ms, IPCCallBack* callback);
  void Complete(int id);
  void Start();
  void Stop();

 private:
  std::shared_ptr<Session> Current();

  static constexpr size_t kMaxReplyThreads = 64;
  static constexpr size_t kMaxQueuedReplies = 1 << 16;
  static constexpr size_t kMaxQueuedBroadcasts = 4096;

  DeliveryPool replies_{kMaxReplyThreads, kMaxQueuedReplies};
  DeliveryPool broadcasts_{1, kMaxQueuedBroadcasts};
  std::shared_ptr<HandlerTable> handlers_ = std::make_shared<HandlerTable>();
  std::mutex mu_;  // taken before a session's lock
  std::shared_ptr<Session> session_;  // null while stopped
  // The session stopped last, while stopped: the ids its requests still hold.
  std::shared_ptr<Session> stopped_;
};

}  // namespace tsy::ipc
