// The request manager: the pending list with its lock, the dispatcher that sends,
// re-enters and retires requests, and the time-out watcher.
//
// Threads belong to one start: each reads the stop flag of its own start, so a
// later start never revives them; a start joins the threads of the start before
// it (they end within one 50 ms pass), except the calling thread itself. Client
// callbacks never run with the pending lock held.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "sdk/records.h"
#include "tessaly/callbacks.h"

namespace tsy {

class BaseIPCCallBack;

// The pending-request lock. Taken after the prompt lock when both are needed.
extern std::mutex g_pendingMutex;

class RequestManager {
 public:
  static constexpr uint32_t kSyncTimeoutMs = 30000;
  static constexpr uint32_t kSyncWaitMs = 86400000;
  static constexpr uint32_t kKitUpdateWaitMs = 86400000;
  static constexpr uint32_t kPassMs = 50;

  static RequestManager* GetInstance();

  void Start();
  // Tells both threads to stop and returns at once.
  void Stop();
  // Waits until the dispatcher and the watcher of the latest start have ended,
  // unless the calling thread is one of them.
  void WaitForThreads();
  // At unload: stops the threads and, where `mayWait`, joins them within a bounded
  // time. Threads still running are let go, and the requests they could touch are
  // then not freed.
  void ShutdownAtUnload(bool mayWait);

  void AddCallBack(BaseIPCCallBack* request);
  void Notify();
  bool IsNotPending(BaseIPCCallBack* request);
  // Runs `act` on the request `request` with `serial` under the pending lock when it
  // is pending and not finished; false otherwise. For acting on a request another
  // thread may retire (and whose memory a new request may then take).
  bool ActOnPending(BaseIPCCallBack* request, uint64_t serial, const std::function<void(BaseIPCCallBack&)>& act);
  // Whether an unfinished kit-update request waits in the list on `request`'s behalf.
  bool HasKitUpdateFor(const BaseIPCCallBack& request);

  void SendRequest(const std::string& header, const std::string& body, BaseSDKCallBack* callback);
  void SendRequestAsyn(const std::string& header, const std::string& body, BaseSDKCallBack* callback,
                       int timeoutMs);

  // The dialog texts of the update prompt, filled once and only read afterwards.
  void InitTextTable();
  std::wstring GetLocalizedText(const std::string& key);

  // Update broadcasts and the prompt's answer, applied to the waiting requests.
  void OnKitUpdated(const UpdateNotifyMsg& msg);
  void OnUpdateConfirm(const UpdateNotifyMsg& msg);
  void SetUserUpdateChoice(bool agreed);

  ~RequestManager();

 private:
  // What one start's threads share; they hold it until they end.
  struct RunState {
    std::atomic<bool> stopping{false};
    platform::Event workEvent{platform::Event::Reset::kAutomatic, false};
    platform::Event timeoutEvent{platform::Event::Reset::kAutomatic, false};
    std::atomic<int> running{2};
    platform::Event exited{platform::Event::Reset::kManual, false};  // set when both threads ended
  };

  void DispatchLoop(const std::shared_ptr<RunState>& run);
  void DispatchPass(const RunState& run);
  void DispatchOne(std::string header, std::string body, BaseIPCCallBack* request);
  void Retire(BaseIPCCallBack* request);
  void TimeoutLoop(const std::shared_ptr<RunState>& run);
  void TimeoutPass();
  void TimeoutOne(BaseIPCCallBack* request);
  BaseIPCCallBack* MakeRequest(const std::string& header, const std::string& body, BaseSDKCallBack* callback,
                               uint32_t timeoutMs);
  void JoinPreviousThreads();
  // Applies `change` to every pending request under the lock, then wakes the
  // dispatcher; an empty list changes nothing and wakes no one.
  template <typename Change>
  void ForEachPending(Change change) {
    {
      std::lock_guard<std::mutex> lock(g_pendingMutex);
      if (pending_.empty()) return;
      try {
        for (BaseIPCCallBack* request : pending_) change(*request);
      } catch (...) {
        return;  // what changed stays changed; the rest of the walk is dropped
      }
    }
    Notify();
  }

  std::shared_ptr<RunState> run_;  // read and replaced atomically
  std::thread dispatcherThread_;
  std::thread timeoutThread_;
  std::map<std::string, std::map<std::string, std::wstring>> textTable_;
  std::once_flag textTableOnce_;
  std::atomic<bool> textTableReady_{false};
  std::list<BaseIPCCallBack*> pending_;
  std::atomic<size_t> pendingCount_{0};
  bool started_ = false;
  bool threadsOutlived_ = false;
};

}  // namespace tsy
