// The library's one owner of the IPC client: starts and stops it with the update
// prompt, sends every message to the service, and hands broadcasts to the
// registered callbacks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tessaly/callbacks.h"
#include "tessaly/ipc_message.h"

namespace tsy {

class BaseIPCCallBack;
class UpdateBroadcastCallBack;

// The registered broadcast callbacks in registration order; the same object may
// stand in it twice. It owns none of them. Registration, clearing and delivery
// are safe against each other; callbacks are called without the list's lock, and
// none is called once a Clear has returned.
class BroadcastCallBackList {
 public:
  void Add(BaseSDKBroadcastCallBack* callback);
  void Clear();
  void NotifyAll(const std::string& text);

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  std::vector<BaseSDKBroadcastCallBack*> callbacks_;
  uint64_t epoch_ = 0;  // counts Clear calls, so a delivery sees that it ran
  int deliveries_ = 0;
  std::thread::id deliveringThread_;
};

class ClientManager {
 public:
  static constexpr int kClientId = 0x700000;
  static constexpr int kSource = 0x710000;
  static constexpr int kRequestType = 0x80034;
  static constexpr int kBroadcastType = 0x80035;
  static constexpr int kRoute = 0x660008;
  static constexpr unsigned kSendLimitMs = 20000;

  static ClientManager* GetInstance();

  ClientManager();
  ~ClientManager();

  void Start();
  void Stop();
  void OnMessage(TagIPCMessageItem& item);
  void NotifyComplete(int messageId);
  // Leaves `reply` as it was when no non-empty reply comes.
  void SendMessageSync(const std::string& text, std::string& reply);
  // True when the message went out. On failure a request that the request
  // manager does not hold is deleted.
  bool SendMessageAsyn(const std::string& text, BaseIPCCallBack* request);

  BroadcastCallBackList& broadcastList() { return *list_; }

  // Objects the library makes for itself and hands to no one; freed at unload,
  // after the IPC client's threads have stopped.
  void Adopt(std::unique_ptr<UpdateBroadcastCallBack> callback);
  void Adopt(std::unique_ptr<BaseIPCCallBack> request);
  // At unload: the client (and with it its threads) goes first, where it may.
  void ShutdownAtUnload(bool mayWait);

 private:
  std::unique_ptr<BroadcastCallBackList> list_;
  bool started_ = false;
  std::mutex ownedMutex_;
  // Held by their own type: the client's base class has no virtual destructor.
  std::vector<std::unique_ptr<UpdateBroadcastCallBack>> ownedCallbacks_;
  std::vector<std::unique_ptr<BaseIPCCallBack>> ownedRequests_;
  bool clientOutlived_ = false;
};

}  // namespace tsy
