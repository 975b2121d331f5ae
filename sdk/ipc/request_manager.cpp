#include "sdk/ipc/request_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/tick.h"
#include "platform/ui_language.h"
#include "sdk/codec/json_codec.h"
#include "sdk/common/constants.h"
#include "sdk/common/utils.h"
#include "sdk/ipc/base_ipc_callback.h"
#include "sdk/ipc/client_manager.h"
#include "sdk/ipc/library_thread.h"
#include "tessaly/service_health.h"

namespace tsy {

namespace {

// The end event of the library thread that runs this code, if it is one, and
// its mark of a start or stop in progress.
thread_local platform::Event* t_ownEnd = nullptr;
thread_local std::atomic<bool>* t_ownInCall = nullptr;

// How often a thread of ours that waits for another looks whether that one has
// gone into a start or stop meanwhile.
constexpr uint32_t kInCallSliceMs = 10;

// Marks the calling thread as a library thread for its whole run; the event is
// set as the thread's last act.
class OwnThread {
 public:
  OwnThread(platform::Event& ended, std::atomic<bool>& inCall) : ended_(ended) {
    t_ownEnd = &ended;
    t_ownInCall = &inCall;
  }
  ~OwnThread() { ended_.Set(); }
  OwnThread(const OwnThread&) = delete;
  OwnThread& operator=(const OwnThread&) = delete;

 private:
  platform::Event& ended_;
};

}  // namespace

void RequestManager::Start() {
  if (started_) return;
  InitTextTable();
  auto run = std::make_shared<RunState>();
  std::atomic_store(&run_, run);
  Threads threads{run, {}, {}};
  try {
    threads.dispatcher = StartLibraryThread([this, run] {
      OwnThread own(run->dispatcherEnded, run->dispatcherInCall);
      DispatchLoop(run);
    });
    threads.watcher = StartLibraryThread([this, run] {
      OwnThread own(run->watcherEnded, run->watcherInCall);
      TimeoutLoop(run);
    });
  } catch (...) {
    // What did start is stopped here and waited for by the next start or stop.
    run->stopping = true;
    run->workEvent.Set();
    if (!threads.dispatcher.joinable()) run->dispatcherEnded.Set();
    run->watcherEnded.Set();
    ending_.push_back(std::move(threads));
    throw;
  }
  current_ = std::move(threads);
  started_ = true;
}

void RequestManager::Stop() {
  if (!started_) return;
  RunState& run = *current_.run;
  run.stopping = true;
  run.workEvent.Set();
  run.timeoutEvent.Set();
  ending_.push_back(std::move(current_));
  current_ = Threads{};
  started_ = false;
}

RequestManager::Ending RequestManager::TakeEnding() {
  Ending ending;
  for (auto it = ending_.begin(); it != ending_.end();) {
    ending.runs_.push_back(it->run);
    if (it->dispatcher.joinable()) ending.threads_.push_back({std::move(it->dispatcher), &it->run->dispatcherEnded});
    if (it->watcher.joinable()) ending.threads_.push_back({std::move(it->watcher), &it->run->watcherEnded});
    if (it->run->Ended())
      it = ending_.erase(it);
    else
      ++it;  // kept until seen to end, for whoever waits next
  }
  return ending;
}

bool RequestManager::OnOwnThread() { return t_ownEnd != nullptr; }

RequestManager::LifecycleCall::LifecycleCall() {
  if (t_ownInCall) wasInCall_ = t_ownInCall->exchange(true);
}

RequestManager::LifecycleCall::~LifecycleCall() {
  if (t_ownInCall) *t_ownInCall = wasInCall_;
}

namespace {

struct ThreadMark {
  platform::Event* ended;
  std::atomic<bool>* inCall;
};

// Whether the calling thread need not wait for the thread `mark` names: it is the
// calling thread, or both are ours and that one is inside a start or stop.
bool NotWaitedFor(const ThreadMark& mark) { return mark.ended == t_ownEnd || (t_ownEnd && mark.inCall->load()); }

}  // namespace

bool RequestManager::Ending::Running() const {
  for (const auto& run : runs_)
    for (ThreadMark mark : {ThreadMark{&run->dispatcherEnded, &run->dispatcherInCall},
                            ThreadMark{&run->watcherEnded, &run->watcherInCall}})
      if (!mark.ended->WaitFor(0) && !NotWaitedFor(mark)) return true;
  return false;
}

void RequestManager::Ending::Wait(uint32_t ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (const auto& run : runs_) {
    for (ThreadMark mark : {ThreadMark{&run->dispatcherEnded, &run->dispatcherInCall},
                            ThreadMark{&run->watcherEnded, &run->watcherInCall}}) {
      for (;;) {
        if (NotWaitedFor(mark)) break;
        // Our own threads wait in slices, to see the other go into a start or stop.
        uint32_t slice = t_ownEnd ? kInCallSliceMs : kForever;
        if (ms != kForever) {
          auto left =
              std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
          if (left.count() <= 0) return;
          slice = std::min(slice, static_cast<uint32_t>(left.count()));
        }
        if (slice == kForever) {
          mark.ended->Wait();
          break;
        }
        if (mark.ended->WaitFor(slice)) break;
      }
    }
  }
}

RequestManager::Ending& RequestManager::Ending::operator=(Ending&& other) {
  Ending released(std::move(*this));  // what this held is joined or let go first
  runs_ = std::move(other.runs_);
  threads_ = std::move(other.threads_);
  mayJoin_ = other.mayJoin_;
  return *this;
}

RequestManager::Ending::~Ending() {
  // A thread that set its end event has nothing left but to return. Where nothing
  // may wait, not even that is waited for.
  for (Thread& t : threads_) {
    if (mayJoin_ && t.ended->WaitFor(0))
      t.thread.join();
    else
      t.thread.detach();
  }
}

void RequestManager::DetachThreads(Threads& threads) {
  if (threads.dispatcher.joinable()) threads.dispatcher.detach();
  if (threads.watcher.joinable()) threads.watcher.detach();
}

bool RequestManager::ShutdownAtUnload(bool mayWait) {
  constexpr uint32_t kUnloadWaitMs = 2000;
  Stop();
  Ending ending = TakeEnding();
  ending.mayJoin_ = mayWait;
  if (mayWait) ending.Wait(kUnloadWaitMs);
  if (ending.Running()) threadsOutlived_ = true;
  return threadsOutlived_;
}

void RequestManager::AddCallBack(std::unique_ptr<BaseIPCCallBack> request) {
  request->listed = true;
  {
    platform::MutexLock lock(incomingMutex_);
    incoming_.push_back(std::move(request));
  }
  Wake();
}

void RequestManager::Wake() {
  wakes_.fetch_add(1);
  if (auto run = std::atomic_load(&run_)) run->workEvent.Set();
}

void RequestManager::Notify() {
  walkAll_ = true;
  Wake();
}

void RequestManager::NotifyFinished(uint64_t serial) {
  // Called from destructors: nothing may leave. Without room for the serial, a
  // whole pass finds the request instead.
  try {
    platform::MutexLock lock(incomingMutex_);
    finishedSerials_.push_back(serial);
  } catch (...) {
    walkAll_ = true;
  }
  Wake();
}

void RequestManager::SpliceIncoming() {
  PendingList incoming;
  {
    platform::MutexLock lock(incomingMutex_);
    if (incoming_.empty()) return;
    incoming.swap(incoming_);
  }
  // Moved in whole, without allocating: a request is never lost on the way. What
  // fails after (no memory for the index or the unsent ones) only costs speed.
  const auto first = incoming.begin();
  pendingCount_ += incoming.size();
  pending_.splice(pending_.end(), incoming);
  const uint32_t now = platform::TickCount();
  for (auto it = first; it != pending_.end(); ++it) {
    BaseIPCCallBack* request = it->get();
    try {
      index_.emplace(request->serial, it);
    } catch (...) {
      ++unindexed_;
    }
    if (request->timeoutMs != 0) FileDeadline(DueKey{request, request->serial, false}, now);
    try {
      unsent_.push_back(request);
      request->awaitsFirstSend = true;
    } catch (...) {
      walkAll_ = true;  // a whole pass sends it
    }
  }
}

RequestManager::PendingList::iterator RequestManager::FindPending(const BaseIPCCallBack* request, uint64_t serial) {
  auto it = index_.find(serial);
  if (it != index_.end()) return it->second->get() == request ? it->second : pending_.end();
  if (unindexed_ == 0) return pending_.end();
  // A request the index could not take: found by its address, which is then a
  // listed request's, so its serial may be read.
  auto found = std::find_if(pending_.begin(), pending_.end(),
                            [request](const std::unique_ptr<BaseIPCCallBack>& r) { return r.get() == request; });
  return found != pending_.end() && (*found)->serial == serial ? found : pending_.end();
}

bool RequestManager::IsNotPending(const BaseIPCCallBack* request) const { return !request->listed; }

bool RequestManager::ActOnPending(BaseIPCCallBack* request, uint64_t serial,
                                  const std::function<void(BaseIPCCallBack&)>& act) {
  platform::MutexLock lock(g_pendingMutex);
  SpliceIncoming();
  // Found by its serial first: the address alone may be a new request's, and the
  // memory behind it may be freed.
  if (FindPending(request, serial) == pending_.end() || request->finished) return false;
  const bool wasWaiting = request->waitingKitUpdate;
  act(*request);
  // The watcher looks at a kit-update wait from when it begins; one that ended
  // leaves its entry to be dropped when due.
  if (!wasWaiting && request->waitingKitUpdate) FileDeadline(DueKey{request, serial, true}, platform::TickCount());
  return true;
}

bool RequestManager::HasKitUpdateFor(const BaseIPCCallBack& request) {
  platform::MutexLock lock(g_pendingMutex);
  SpliceIncoming();
  return std::any_of(pending_.begin(), pending_.end(), [&request](const std::unique_ptr<BaseIPCCallBack>& r) {
    return r->IsKitUpdateFor(request) && !r->finished;
  });
}

std::unique_ptr<BaseIPCCallBack> RequestManager::MakeRequest(const std::string& header, const std::string& body,
                                                             BaseSDKCallBack* callback, uint32_t timeoutMs) {
  auto request = std::make_unique<BaseIPCCallBack>();
  request->userCallBack = callback;
  request->headerText = header;
  request->bodyText = body;
  request->startTick = platform::TickCount();
  request->timeoutMs = timeoutMs;
  // Read here, on the caller's thread, once: the dispatcher only fills in the
  // identity and a fresh transaction id at each send.
  JsonCodec().PrepareCallerHeader(header, request->requestInfo, request->preparedHeader);
  return request;
}

void RequestManager::SendRequest(const std::string& header, const std::string& body, BaseSDKCallBack* callback) {
  // On the dispatcher a wait would stall the very thread that sends and retires;
  // on the watcher, the one that would time the request out. Either is inside a
  // client callback there, and the request goes on as an asynchronous one.
  if (OnOwnThread()) {
    SendRequestAsyn(header, body, callback, static_cast<int>(kSyncTimeoutMs));
    return;
  }
  // The event first: it can fail, and the request would be lost with it.
  auto done = std::make_shared<platform::Event>(platform::Event::Reset::kManual, false);
  std::unique_ptr<BaseIPCCallBack> request = MakeRequest(header, body, callback, kSyncTimeoutMs);
  request->synchronous = true;
  request->doneEvent = done;
  AddCallBack(std::move(request));
  done->WaitFor(kSyncWaitMs);
}

void RequestManager::SendRequestAsyn(const std::string& header, const std::string& body, BaseSDKCallBack* callback,
                                     int timeoutMs) {
  if (timeoutMs < 0) {
    FailAtOnce(callback, kCodeBadTimeout, kTextBadTimeout);
    return;
  }
  AddCallBack(MakeRequest(header, body, callback, static_cast<uint32_t>(timeoutMs)));
}

void RequestManager::FailAtOnce(BaseSDKCallBack* callback, const std::string& code, const std::string& reason) {
  LocalError e = MakeLocalError(code, reason);
  if (callback)
    callback->OnResult(std::atoi(e.status.error_code.c_str()), e.status.error_code.c_str(), e.header.c_str(),
                       e.body.c_str());
}

// ---- the dispatcher ----

namespace {

// After a pass that did work the dispatcher looks for more this long before it
// sleeps: under load the next request comes sooner than a sleep and a wake-up.
constexpr auto kSpin = std::chrono::microseconds(30);
constexpr size_t kSendsPerPass = 64;

// Looks at the wake-up count alone, not at the event: a spin on the event's lock
// would slow down the very threads that set it.
bool SpinFor(const std::atomic<uint64_t>& wakes, uint64_t seen, platform::Event& event) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  do {
    for (int i = 0; i < 64; ++i) {
      if (wakes.load(std::memory_order_relaxed) != seen) {
        event.WaitFor(0);  // the wake-up is taken here; the pass sees its cause
        return true;
      }
    }
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

}  // namespace

void RequestManager::DispatchLoop(const std::shared_ptr<RunState>& run) {
  // A stop seen at the head of a pass gets that one pass, for retiring only, so a
  // request that finished meanwhile still releases its caller.
  // The first pass is whole: requests a stopped start left unsent are found there.
  std::chrono::steady_clock::time_point lastWhole{};
  bool acted = false;
  bool more = false;
  uint64_t seen = wakes_.load();
  for (bool stopped = false; !stopped;) {
    const bool woken = more || (acted && SpinFor(wakes_, seen, run->workEvent)) || run->workEvent.WaitFor(kPassMs);
    seen = wakes_.load();
    stopped = run->stopping;
    // Every request is looked at within a pass's time, however busy the wake-ups
    // keep the dispatcher: a request that finished without a notice (the library's
    // own) and changes made by a start of its own are found there.
    const auto now = std::chrono::steady_clock::now();
    const bool whole =
        walkAll_.exchange(false) || !woken || stopped || now - lastWhole >= std::chrono::milliseconds(kPassMs);
    if (whole) lastWhole = now;
    acted = false;
    more = false;
    try {
      // Core update requests the IPC library is done with go within a pass.
      ClientManager::GetInstance()->FreeAnswered();
      acted = DispatchPass(*run, whole, more);
    } catch (...) {
      // The rest of the pass is dropped; the next whole pass picks it up.
      walkAll_ = true;
    }
  }
}

bool RequestManager::DispatchPass(const RunState& run, bool whole, bool& more) {
  // Raw pointers: the list keeps owning them, and only this thread frees one.
  std::vector<BaseIPCCallBack*> snapshot;
  {
    platform::MutexLock lock(g_pendingMutex);
    SpliceIncoming();
    std::vector<uint64_t> finished;
    {
      platform::MutexLock incomingLock(incomingMutex_);
      finished.swap(finishedSerials_);
    }
    // The unsent ones come from unsent_ alone, so none is taken twice (one sent
    // again after a kit update is not there: a whole pass finds it).
    if (whole) {
      snapshot.reserve(pending_.size());
      for (const auto& request : pending_)
        if (!request->awaitsFirstSend) snapshot.push_back(request.get());
    } else {
      std::sort(finished.begin(), finished.end());
      finished.erase(std::unique(finished.begin(), finished.end()), finished.end());
      for (uint64_t serial : finished) {
        auto it = index_.find(serial);
        if (it != index_.end() && !(*it->second)->awaitsFirstSend) snapshot.push_back(it->second->get());
      }
    }
    // A few sends a pass, after the retires: a flood of new requests does not
    // hold back the completion notices of those already answered.
    const size_t sends = std::min(unsent_.size(), kSendsPerPass);
    for (size_t i = 0; i < sends; ++i) {
      unsent_[i]->awaitsFirstSend = false;
      snapshot.push_back(unsent_[i]);
    }
    unsent_.erase(unsent_.begin(), unsent_.begin() + static_cast<std::ptrdiff_t>(sends));
    more = !unsent_.empty();
  }
  bool acted = false;
  for (BaseIPCCallBack* request : snapshot) {
    // Another start can only come from inside a callback of this pass (every other
    // start waits for this thread to end); its dispatcher then has the list, and
    // may already have retired what this snapshot holds.
    if (!OwnsList(run)) {
      walkAll_ = true;  // what this pass left is the other dispatcher's to find
      return acted;
    }
    if (request->finished) {
      if (!request->ReplyRunning()) {
        Retire(request);
        acted = true;
      }
    } else if (run.stopping) {
      continue;
    } else if (request->sent) {
      std::string empty;
      if (request->kitUpdateFailed || (request->awaitingDecision && request->decision != -1)) {
        acted = true;
        request->OnReply(empty);
      }
    } else {
      acted = true;
      // Marked before: once the send or the failure ran client code, the request
      // may be gone.
      request->sent = true;
      if (int32_t earlier = request->messageId.exchange(0)) request->earlierMessageIds.push_back(earlier);
      if (request->direct)
        SendOrEnd(request->prebuiltMessage, request);
      else
        DispatchOne(request);
    }
  }
  return acted;
}

void RequestManager::Retire(BaseIPCCallBack* request) {
  for (int32_t id : request->earlierMessageIds) ClientManager::GetInstance()->NotifyComplete(id);
  if (int32_t id = request->messageId) ClientManager::GetInstance()->NotifyComplete(id);
  platform::MutexLock lock(g_pendingMutex);
  auto at = FindPending(request, request->serial);
  if (at == pending_.end()) return;
  if (index_.erase(request->serial) == 0) --unindexed_;
  request->listed = false;
  pending_.erase(at);  // frees it
  --pendingCount_;
}

void RequestManager::DispatchOne(BaseIPCCallBack* request) {
  try {
    if (IsTsyAvailable() != 0) {
      request->CompleteWithError(kCodeServiceNotUsable, kTextServiceNotUsable);
      return;
    }
    ReplyStatus status;
    std::string text = JsonCodec().BuildRequestText(request->preparedHeader, request->bodyText.c_str(), status);
    if (status.status_code == kCodeSuccess)
      SendOrEnd(text, request);
    else
      request->CompleteWithError(status.error_code, status.error_reason);
  } catch (...) {
  }
}

void RequestManager::SendOrEnd(const std::string& text, BaseIPCCallBack* request) {
  if (ClientManager::GetInstance()->SendMessageAsyn(text, *request)) return;
  // Nothing went out, so no reply and no give-up of the IPC library will come:
  // the request ends here as an empty reply would end it.
  if (request->direct) {
    std::string empty;
    request->OnReply(empty);
  } else {
    request->CompleteWithError(kCodeServiceResponseError, kTextServiceResponseError);
  }
}

// ---- the time-out watcher ----

void RequestManager::TimeoutLoop(const std::shared_ptr<RunState>& run) {
  while (!run->stopping) {
    run->timeoutEvent.WaitFor(kPassMs);
    TimeoutPass();
  }
}

void RequestManager::TimeoutPass() {
  if (pendingCount_ == 0) return;
  // Claimed under the lock, completed after it: a client callback may then queue
  // a new request.
  std::vector<BaseIPCCallBack*> kitUpdateExpired;
  std::vector<BaseIPCCallBack*> timedOut;
  {
    platform::MutexLock lock(g_pendingMutex);
    SpliceIncoming();
    // One reading of the clock for the pass, as every limit of it is tested at one "now".
    const uint32_t now = platform::TickCount();
    if (unfiled_ || deadlines_.Crowded(pending_.size())) RefileDeadlines(now, kitUpdateExpired, timedOut);
    const uint64_t at = deadlines_.Extend(now);
    DueKey key{};
    while (deadlines_.TakeDue(at, key)) {
      if (FindPending(key.request, key.serial) == pending_.end()) continue;
      BaseIPCCallBack& request = *key.request;
      if (request.finished || request.IsClaimed()) continue;
      const uint32_t limit = key.kitUpdate ? kKitUpdateWaitMs : request.timeoutMs;
      try {
        if (ClaimTimedOut(request, now, kitUpdateExpired, timedOut)) continue;
      } catch (...) {
        // No room to note a claim: it and what is due after it wait for a later pass.
        deadlines_.Refile(key, request.startTick, limit, now);
        break;
      }
      // Not due after all; a kit-update wait that ended is forgotten.
      if (!key.kitUpdate || request.waitingKitUpdate) deadlines_.Refile(key, request.startTick, limit, now);
    }
  }
  for (BaseIPCCallBack* request : kitUpdateExpired) {
    try {
      request->CompleteClaimedWithError(kSvcCodeUpdateFailed, kSvcTextUpdateFailed);
    } catch (...) {
    }
  }
  for (BaseIPCCallBack* request : timedOut) TimeoutOne(request);
}

bool RequestManager::ClaimTimedOut(BaseIPCCallBack& request, uint32_t now,
                                   std::vector<BaseIPCCallBack*>& kitUpdateExpired,
                                   std::vector<BaseIPCCallBack*>& timedOut) {
  std::vector<BaseIPCCallBack*>* list = nullptr;
  if (request.waitingKitUpdate && IsTimedOut(request.startTick, kKitUpdateWaitMs, now))
    list = &kitUpdateExpired;
  else if (request.timeoutMs != 0 && IsTimedOut(request.startTick, request.timeoutMs, now))
    list = &timedOut;
  if (!list) return false;
  // The room first: a claim made is never lost for want of it.
  list->push_back(&request);
  if (!request.TryClaim()) list->pop_back();
  return true;
}

bool RequestManager::FileDeadline(const DueKey& key, uint32_t now) {
  try {
    deadlines_.Push(key, key.request->startTick, key.kitUpdate ? kKitUpdateWaitMs : key.request->timeoutMs, now);
    return true;
  } catch (...) {
    unfiled_ = true;
    return false;
  }
}

void RequestManager::RefileDeadlines(uint32_t now, std::vector<BaseIPCCallBack*>& kitUpdateExpired,
                                     std::vector<BaseIPCCallBack*>& timedOut) {
  deadlines_.Clear();
  unfiled_ = false;
  for (const auto& owned : pending_) {
    BaseIPCCallBack& request = *owned;
    if (request.finished || request.IsClaimed()) continue;
    const bool filed = (request.timeoutMs == 0 || FileDeadline(DueKey{&request, request.serial, false}, now)) &&
                       (!request.waitingKitUpdate || FileDeadline(DueKey{&request, request.serial, true}, now));
    if (filed) continue;
    try {
      ClaimTimedOut(request, now, kitUpdateExpired, timedOut);
    } catch (...) {
      // Looked at again on the next pass, which files again first.
    }
  }
}

void RequestManager::TimeoutOne(BaseIPCCallBack* request) {
  try {
    request->CompleteClaimedWithError(kCodeTimeOut, kTextTimeOut);
  } catch (...) {
  }
}

// ---- the update prompt's texts ----

void RequestManager::InitTextTable() {
  // Filled once: the prompt thread reads it without a lock, and a later start
  // would only write the same texts again.
  std::call_once(textTableOnce_, [this] {
    textTable_[kDialogKeyNeedUpdate] = {{kLangZhCN, kDialogNeedUpdateZh}, {kLangEnUS, kDialogNeedUpdateEn}};
    textTable_[kDialogKeyUpdating] = {{kLangZhCN, kDialogUpdatingZh}, {kLangEnUS, kDialogUpdatingEn}};
    textTable_[kDialogKeyPrompting] = {{kLangZhCN, kDialogPromptingZh}, {kLangEnUS, kDialogPromptingEn}};
    textTableReady_.store(true, std::memory_order_release);
  });
}

// In Chinese or English, chosen by the user's UI language.
std::wstring RequestManager::GetLocalizedText(const std::string& key) {
  if (!textTableReady_.load(std::memory_order_acquire)) return std::wstring();
  auto entry = textTable_.find(key);
  if (entry == textTable_.end() || entry->second.empty()) return std::wstring();
  // Only exactly "zh-CN" gets the Chinese texts; zh-TW and the rest get English.
  const std::string& language = platform::UserUiLocaleName() == L"zh-CN" ? kLangZhCN : kLangEnUS;
  auto text = entry->second.find(language);
  return text == entry->second.end() ? std::wstring() : text->second;
}

// ---- update broadcasts and the prompt's answer, applied to the pending requests ----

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

RequestManager::~RequestManager() {
  // Only when no thread can still touch a request: the library's unload has
  // stopped them and waited, where it may.
  if (threadsOutlived_ || started_) {
    DetachThreads(current_);
    for (Threads& threads : ending_) DetachThreads(threads);
    for (auto& request : pending_) request.release();  // a running thread may still reach it
    for (auto& request : incoming_) request.release();
    return;
  }
  pending_.clear();
  incoming_.clear();
}

}  // namespace tsy
