// The library's one owner of the IPC client: starts and stops it, sends every
// message to the service, and hands broadcasts to the registered callbacks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mutex.h"
#include "sdk/ipc/broadcast_callback_list.h"
#include "sdk/ipc/held_ipc_callback.h"
#include "sdk/ipc/lifecycle_lock.h"
#include "tessaly/callbacks.h"
#include "tessaly/ipc_message.h"

namespace tsy {

class BaseIPCCallBack;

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
  void Start() TSY_REQUIRES(g_lifecycleMutex);
  void Stop() TSY_REQUIRES(g_lifecycleMutex);
  bool started() const TSY_REQUIRES(g_lifecycleMutex) { return started_; }
  void OnMessage(TagIPCMessageItem& item);
  void NotifyComplete(int messageId);
  // Leaves `reply` as it was when no non-empty reply comes.
  void SendMessageSync(const std::string& text, std::string& reply);
  // True when the message went out. The request stays its caller's either way:
  // one that could not be sent is the caller's to end or free.
  bool SendMessageAsyn(const std::string& text, BaseIPCCallBack& request);

  BroadcastCallBackList& broadcastList() { return *list_; }

  // A broadcast callback the library makes for itself and hands to no one; freed
  // at unload, after the IPC client's threads have stopped. Held as its own type:
  // the client's base class has no virtual destructor.
  template <typename CallBack>
  void AdoptBroadcastCallBack(std::unique_ptr<CallBack> callback) {
    AdoptOwned(
        OwnedCallBack(callback.release(), [](BaseSDKBroadcastCallBack* c) { delete static_cast<CallBack*>(c); }));
  }
  // A core update request that went out. Held until its OnReply has run (its reply
  // came or the IPC client gave up on it), then freed after its completion notice
  // by the dispatcher's next pass (FreeAnswered), or at unload.
  void AdoptRequest(std::unique_ptr<HeldIPCCallBack> request) TSY_EXCLUDES(ownedMutex_);
  // Sends the completion notice of every adopted request whose OnReply has run
  // and frees it. Not from inside such an OnReply.
  void FreeAnswered() TSY_EXCLUDES(ownedMutex_);
  // The core update requests held now.
  size_t AdoptedRequestCount() TSY_EXCLUDES(ownedMutex_);
  // At unload: the client (and with it its threads) goes first, where it may and
  // no other thread of the library (`threadsRun`) may still use it. True when the
  // client's threads may still run.
  bool ShutdownAtUnload(bool mayWait, bool threadsRun) TSY_REQUIRES(g_lifecycleMutex);
  // At unload, where a start or stop was cut short: the client and what its
  // threads may reach are kept.
  void KeepClientAtUnload() TSY_EXCLUDES(clientMutex_);

 private:
  using OwnedCallBack = std::unique_ptr<BaseSDKBroadcastCallBack, void (*)(BaseSDKBroadcastCallBack*)>;
  void AdoptOwned(OwnedCallBack callback) TSY_EXCLUDES(ownedMutex_);
  // The client, or null before the first start and after unload.
  TessalyIPCMessageClient* Client() TSY_EXCLUDES(clientMutex_);

  std::unique_ptr<BroadcastCallBackList> list_;
  bool started_ TSY_GUARDED_BY(g_lifecycleMutex) = false;
  // Held only to read or replace `client_`, never while calling out: a leaf lock.
  platform::Mutex clientMutex_;
  // Made by the first start, kept across stops, freed only at unload.
  std::unique_ptr<TessalyIPCMessageClient> client_ TSY_GUARDED_BY(clientMutex_);
  platform::Mutex ownedMutex_;
  std::vector<OwnedCallBack> ownedCallbacks_ TSY_GUARDED_BY(ownedMutex_);
  std::vector<std::unique_ptr<HeldIPCCallBack>> ownedRequests_ TSY_GUARDED_BY(ownedMutex_);
  bool clientOutlived_ = false;
};

}  // namespace tsy
