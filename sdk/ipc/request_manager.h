// The request manager: the pending list with its lock, the dispatcher that sends,
// re-enters and retires requests, and the time-out watcher.
//
// Threads belong to one start: each reads the stop flag of its own start, so a
// later start never revives them. Start, Stop and TakeEnding are called with the
// lifecycle lock held; the threads of a stopped start are waited for without it,
// through an Ending, as they may run client code that starts or stops the library.
// Client callbacks never run with the pending lock held.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/deadline_queue.h"
#include "platform/event.h"
#include "platform/mutex.h"
#include "sdk/ipc/base_ipc_callback.h"
#include "sdk/ipc/lifecycle_lock.h"
#include "sdk/records.h"
#include "tessaly/callbacks.h"

namespace tsy {

class UpdateCodeHandler;

// The pending-request lock. Taken after the prompt lock when both are needed.
extern platform::Mutex g_pendingMutex;

class RequestManager {
 public:
  static constexpr uint32_t kSyncTimeoutMs = 30000;
  static constexpr uint32_t kSyncWaitMs = 86400000;
  static constexpr uint32_t kKitUpdateWaitMs = 86400000;
  static constexpr uint32_t kPassMs = 50;

  static RequestManager* GetInstance();

  // `updateCodes` handles the replies that carry update codes; it outlives the manager.
  explicit RequestManager(UpdateCodeHandler& updateCodes) : updateCodes_(updateCodes) {}
  RequestManager(const RequestManager&) = delete;
  RequestManager& operator=(const RequestManager&) = delete;
  UpdateCodeHandler& updateCodeHandler() { return updateCodes_; }

 private:
  struct RunState;

 public:
  // The threads of stopped starts, taken over from the manager to be waited for.
  class Ending {
   public:
    Ending() = default;
    Ending(Ending&&) = default;
    Ending& operator=(Ending&& other);
    // Joins the threads that have ended and lets the others (the calling one too) go.
    ~Ending();
    // Whether a thread other than the calling one has yet to end.
    bool Running() const;
    // Waits until every thread but the calling one has ended, at most `ms` when given.
    void Wait(uint32_t ms = kForever);

   private:
    friend class RequestManager;
    static constexpr uint32_t kForever = 0xFFFFFFFF;
    struct Thread {
      std::thread thread;
      platform::Event* ended;  // in one of runs_
    };
    std::vector<std::shared_ptr<RunState>> runs_;
    std::vector<Thread> threads_;
    bool mayJoin_ = true;
  };

  // Throws when a thread cannot be started; what did start is then told to stop,
  // and the next start or stop completes from there.
  void Start() TSY_REQUIRES(g_lifecycleMutex);
  // Tells both threads to stop and returns at once.
  void Stop() TSY_REQUIRES(g_lifecycleMutex);
  // The threads of every stopped start not yet seen to end.
  Ending TakeEnding() TSY_REQUIRES(g_lifecycleMutex);
  // Whether the calling thread is a dispatcher or a watcher of the library.
  static bool OnOwnThread();
  // Marks a start or stop that runs on a dispatcher or watcher for its scope. Such
  // a thread is inside a client callback: back from it, a watcher touches only
  // the requests it claimed, and a dispatcher first looks whether its start still
  // owns the list. So another of our threads need not wait for it, and must not:
  // two of them would wait for each other. A thread of the application waits for
  // it all the same.
  class LifecycleCall {
   public:
    LifecycleCall();
    ~LifecycleCall();
    LifecycleCall(const LifecycleCall&) = delete;
    LifecycleCall& operator=(const LifecycleCall&) = delete;

   private:
    bool wasInCall_ = false;
  };
  // At unload: stops the threads and, where `mayWait`, waits for them within a
  // bounded time; nothing is joined where nothing may wait. True when a thread
  // still runs: the requests are then not freed.
  bool ShutdownAtUnload(bool mayWait) TSY_REQUIRES(g_lifecycleMutex);
  // Other threads of the library still run at unload: the requests stay.
  void KeepRequestsAtUnload() { threadsOutlived_ = true; }

  // Takes ownership: the request is the pending list's from here on, and only the
  // dispatcher frees it, once it is finished. Wakes the dispatcher to send it.
  // Never waits on a walk of the list: it only takes the incoming lock.
  void AddCallBack(std::unique_ptr<BaseIPCCallBack> request) TSY_EXCLUDES(g_pendingMutex, incomingMutex_);
  // Wakes the dispatcher for a whole pass over the list: for changes it cannot
  // see otherwise (the flags of a kit update or an update decision).
  void Notify();
  // Wakes the dispatcher to retire the request with `serial`, which has finished
  // (or whose last OnReply has left it finished). The request may be gone already.
  // Throws nothing.
  void NotifyFinished(uint64_t serial) TSY_EXCLUDES(incomingMutex_);
  // True when the pending list does not hold `request`, which is alive (its own
  // OnReply asks). Takes no lock.
  bool IsNotPending(const BaseIPCCallBack* request) const;
  // Runs `act` on the request `request` with `serial` under the pending lock when it
  // is pending and not finished; false otherwise. For acting on a request another
  // thread may retire (and whose memory a new request may then take).
  bool ActOnPending(BaseIPCCallBack* request, uint64_t serial, const std::function<void(BaseIPCCallBack&)>& act)
      TSY_EXCLUDES(g_pendingMutex);
  // Whether an unfinished kit-update request waits in the list on `request`'s behalf.
  bool HasKitUpdateFor(const BaseIPCCallBack& request) TSY_EXCLUDES(g_pendingMutex);

  // Waits for the request to finish, but on a dispatcher or watcher (inside a
  // client callback), where it queues it as SendRequestAsyn with kSyncTimeoutMs.
  void SendRequest(const std::string& header, const std::string& body, BaseSDKCallBack* callback);
  void SendRequestAsyn(const std::string& header, const std::string& body, BaseSDKCallBack* callback,
                       int timeoutMs);
  // A request refused before it is queued: its one result, on the calling thread.
  static void FailAtOnce(BaseSDKCallBack* callback, const std::string& code, const std::string& reason);

  // The dialog texts of the update prompt, filled once and only read afterwards.
  void InitTextTable();
  std::wstring GetLocalizedText(const std::string& key);

  // Update broadcasts and the prompt's answer, applied to the waiting requests.
  void OnKitUpdated(const UpdateNotifyMsg& msg) TSY_EXCLUDES(g_pendingMutex);
  void OnUpdateConfirm(const UpdateNotifyMsg& msg) TSY_EXCLUDES(g_pendingMutex);
  void SetUserUpdateChoice(bool agreed) TSY_EXCLUDES(g_pendingMutex);

  ~RequestManager();

 private:
  // What one start's threads share; they hold it until they end.
  struct RunState {
    // Set before the wake-up events: seq_cst (with the events' own locks) lets the woken thread see it.
    std::atomic<bool> stopping{false};
    platform::Event workEvent{platform::Event::Reset::kAutomatic, false};
    platform::Event timeoutEvent{platform::Event::Reset::kAutomatic, false};
    // Set as the last thing each thread does.
    platform::Event dispatcherEnded{platform::Event::Reset::kManual, false};
    platform::Event watcherEnded{platform::Event::Reset::kManual, false};
    // Whether the thread is inside a start or stop (see LifecycleCall). Only read
    // by a waiting thread that polls it in slices: no order beyond atomicity is needed.
    std::atomic<bool> dispatcherInCall{false};
    std::atomic<bool> watcherInCall{false};
    bool Ended() { return dispatcherEnded.WaitFor(0) && watcherEnded.WaitFor(0); }
  };
  // A start's threads, kept for joining.
  struct Threads {
    std::shared_ptr<RunState> run;
    std::thread dispatcher;
    std::thread watcher;
  };

  void DispatchLoop(const std::shared_ptr<RunState>& run);
  // A whole pass looks at every pending request; the others only at those queued
  // or finished since the last pass. True when it sent, retired or re-entered one;
  // `more` when queued requests wait for the next pass.
  bool DispatchPass(const RunState& run, bool whole, bool& more) TSY_EXCLUDES(g_pendingMutex, incomingMutex_);
  void Wake();
  // Moves the newly queued requests into the list (and onto the dispatcher's
  // unsent ones): whoever walks or searches the list sees every request queued.
  void SpliceIncoming() TSY_REQUIRES(g_pendingMutex) TSY_EXCLUDES(incomingMutex_);
  using PendingList = std::list<std::unique_ptr<BaseIPCCallBack>>;
  // The list's entry of `request` with `serial`, or its end; reads nothing through
  // `request` unless the list holds it.
  PendingList::iterator FindPending(const BaseIPCCallBack* request, uint64_t serial) TSY_REQUIRES(g_pendingMutex);
  // False once a later start (made from inside a callback of this run) has the list.
  bool OwnsList(const RunState& run) const { return std::atomic_load(&run_).get() == &run; }
  static void DetachThreads(Threads& threads);
  void DispatchOne(BaseIPCCallBack* request);
  // Sends `text` for a queued request; a send that fails completes it. Either
  // way client code may have run: the request may be gone on return.
  void SendOrEnd(const std::string& text, BaseIPCCallBack* request);
  void Retire(BaseIPCCallBack* request) TSY_EXCLUDES(g_pendingMutex);
  void TimeoutLoop(const std::shared_ptr<RunState>& run);
  void TimeoutPass() TSY_EXCLUDES(g_pendingMutex);
  void TimeoutOne(BaseIPCCallBack* request);
  // An entry of the watcher's queue: a limit of the request with `serial` at
  // `request` (its time-out, or with `kitUpdate` its wait for a kit update). An
  // entry of a request retired meanwhile finds no pending request by that name.
  struct DueKey {
    BaseIPCCallBack* request;
    uint64_t serial;
    bool kitUpdate;
  };
  // Files `key` for the watcher at tick `now`. False when there was no room: the
  // watcher then files every pending request again on its next pass.
  bool FileDeadline(const DueKey& key, uint32_t now) TSY_REQUIRES(g_pendingMutex);
  // Clears the watcher's queue and files each unended request again; one it has
  // no room for is looked at now, as ClaimTimedOut does.
  void RefileDeadlines(uint32_t now, std::vector<BaseIPCCallBack*>& kitUpdateExpired,
                       std::vector<BaseIPCCallBack*>& timedOut) TSY_REQUIRES(g_pendingMutex);
  // When a limit of `request` passed at `now`: claims it into the list of its
  // kind (unless another claimed it first) and returns true. Throws when the
  // list has no room, and then has claimed nothing.
  static bool ClaimTimedOut(BaseIPCCallBack& request, uint32_t now, std::vector<BaseIPCCallBack*>& kitUpdateExpired,
                            std::vector<BaseIPCCallBack*>& timedOut);
  std::unique_ptr<BaseIPCCallBack> MakeRequest(const std::string& header, const std::string& body,
                                               BaseSDKCallBack* callback, uint32_t timeoutMs);
  // Applies `change` to every pending request under the lock, then wakes the
  // dispatcher; an empty list changes nothing and wakes no one.
  template <typename Change>
  void ForEachPending(Change change) TSY_EXCLUDES(g_pendingMutex) {
    {
      platform::MutexLock lock(g_pendingMutex);
      SpliceIncoming();
      if (pending_.empty()) return;
      try {
        for (const auto& request : pending_) change(*request);
      } catch (...) {
        return;  // what changed stays changed; the rest of the walk is dropped
      }
    }
    Notify();
  }

  UpdateCodeHandler& updateCodes_;
  std::shared_ptr<RunState> run_;  // the latest start's; read and replaced atomically
  Threads current_ TSY_GUARDED_BY(g_lifecycleMutex);              // of the start that runs
  std::vector<Threads> ending_ TSY_GUARDED_BY(g_lifecycleMutex);  // of stopped starts, until seen to end
  std::map<std::string, std::map<std::string, std::wstring>> textTable_;
  std::once_flag textTableOnce_;
  // Release after the table is filled, acquire before it is read: the table needs nothing more.
  std::atomic<bool> textTableReady_{false};
  // Owns the queued requests; the dispatcher walks a snapshot of raw pointers.
  PendingList pending_ TSY_GUARDED_BY(g_pendingMutex);
  // Every request of pending_ by its serial: found and removed in constant time,
  // and by an identity that a later request in the same memory does not share.
  std::unordered_map<uint64_t, PendingList::iterator> index_ TSY_GUARDED_BY(g_pendingMutex);
  // Listed requests the index has no room for (memory ran out): searched for by address.
  size_t unindexed_ TSY_GUARDED_BY(g_pendingMutex) = 0;
  // Spliced in but not yet looked at by the dispatcher; valid as only it frees one.
  std::deque<BaseIPCCallBack*> unsent_ TSY_GUARDED_BY(g_pendingMutex);
  // Taken after the pending lock, and held only to push or swap: a leaf lock.
  platform::Mutex incomingMutex_;
  PendingList incoming_ TSY_GUARDED_BY(incomingMutex_);
  // Serials of requests that finished since the last pass, for it to retire.
  std::vector<uint64_t> finishedSerials_ TSY_GUARDED_BY(incomingMutex_);
  // Set after a change made under the pending lock and before the wake-up: the
  // pass that reads it (seq_cst, then the lock) sees the change.
  std::atomic<bool> walkAll_{false};
  // Counts the wake-ups, for the dispatcher's spin to see one without the event's
  // lock. A hint only: what the pass then takes is read under the pending lock,
  // and a wake-up the spin misses still sets the event.
  std::atomic<uint64_t> wakes_{0};
  // Every request with a time-out, and each waiting for a kit update, by the tick
  // its limit passes, so a watcher pass costs what is due, not what is pending.
  platform::DeadlineQueue<DueKey> deadlines_ TSY_GUARDED_BY(g_pendingMutex);
  bool unfiled_ TSY_GUARDED_BY(g_pendingMutex) = false;  // a filing found no room
  // Changed under the pending lock, read without it as a hint only (an empty watcher pass is skipped).
  std::atomic<size_t> pendingCount_{0};
  bool started_ TSY_GUARDED_BY(g_lifecycleMutex) = false;
  bool threadsOutlived_ = false;
};

}  // namespace tsy
