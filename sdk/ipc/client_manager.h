// The library's one owner of the IPC client: starts and stops it with the update
// prompt, sends every message to the service, and hands broadcasts to the
// registered callbacks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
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
class UpdateTsyIPCCallBack;

// The registered broadcast callbacks in registration order; the same object may
// stand in it twice. It owns none of them. Registration, clearing and delivery
// are safe against each other; callbacks are called without the list's lock. A
// delivery stops at the next callback once the list is cleared.
class BroadcastCallBackList {
 public:
  void Add(BaseSDKBroadcastCallBack* callback);
  // Empties the list and returns the mark to wait for the deliveries begun before.
  uint64_t Clear();
  // Waits until every delivery begun before the Clear that returned `mark` has
  // ended, but for one on the calling thread.
  void WaitForDeliveries(uint64_t mark);
  void NotifyAll(const std::string& text);

 private:
  struct Delivery {
    std::thread::id thread;
    uint64_t epoch;
  };
  std::mutex mutex_;
  std::condition_variable idle_;
  std::vector<BaseSDKBroadcastCallBack*> callbacks_;
  uint64_t epoch_ = 0;  // counts Clear calls, so a delivery sees that one ran
  std::list<Delivery> deliveries_;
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

  // With the lifecycle lock held. Start completes what a start that failed
  // part-way left; Stop clears the broadcast list without waiting (the caller
  // waited for the deliveries before).
  void Start();
  void Stop();
  bool started() const { return started_; }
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
  // A core update request that went out. Held until its OnReply has run (its reply
  // came or the IPC client gave up on it), then freed after its completion notice
  // by the dispatcher's next pass (FreeAnswered), or at unload.
  void Adopt(std::unique_ptr<UpdateTsyIPCCallBack> request);
  // Sends the completion notice of every adopted request whose OnReply has run
  // and frees it. Not from inside such an OnReply.
  void FreeAnswered();
  // The core update requests held now.
  size_t AdoptedRequestCount();
  // At unload: the client (and with it its threads) goes first, where it may and
  // no other thread of the library (`threadsRun`) may still use it. True when the
  // client's threads may still run.
  bool ShutdownAtUnload(bool mayWait, bool threadsRun);

 private:
  std::unique_ptr<BroadcastCallBackList> list_;
  bool started_ = false;
  std::mutex ownedMutex_;
  // Held by their own type: the client's base class has no virtual destructor.
  std::vector<std::unique_ptr<UpdateBroadcastCallBack>> ownedCallbacks_;
  std::vector<std::unique_ptr<UpdateTsyIPCCallBack>> ownedRequests_;
  bool clientOutlived_ = false;
};

}  // namespace tsy
