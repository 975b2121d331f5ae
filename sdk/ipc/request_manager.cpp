#include "sdk/ipc/request_manager.h"

#include <algorithm>
#include <cstdlib>

#include "platform/tick.h"
#include "sdk/codec/json_codec.h"
#include "sdk/common/constants.h"
#include "sdk/common/utils.h"
#include "sdk/ipc/base_ipc_callback.h"
#include "sdk/ipc/client_manager.h"
#include "sdk/update/update_kit_ipc_callback.h"
#include "tessaly/service_health.h"

namespace tsy {

void RequestManager::Start() {
  if (started_) return;
  InitTextTable();
  JoinPreviousThreads();
  auto run = std::make_shared<RunState>();
  std::atomic_store(&run_, run);
  auto ended = [run] {
    if (--run->running == 0) run->exited.Set();
  };
  dispatcherThread_ = std::thread([this, run, ended] {
    DispatchLoop(run);
    ended();
  });
  timeoutThread_ = std::thread([this, run, ended] {
    TimeoutLoop(run);
    ended();
  });
  started_ = true;
}

void RequestManager::Stop() {
  if (!started_) return;
  if (auto run = std::atomic_load(&run_)) {
    run->stopping = true;
    run->workEvent.Set();
    run->timeoutEvent.Set();
  }
  started_ = false;
}

namespace {

// Joins a thread of an earlier start; one that is the calling thread (a start or
// stop from inside a callback) is let go instead: it ends by its own stop flag.
void JoinOrRelease(std::thread& t) {
  if (!t.joinable()) return;
  if (t.get_id() == std::this_thread::get_id())
    t.detach();
  else
    t.join();
}

}  // namespace

void RequestManager::JoinPreviousThreads() {
  JoinOrRelease(dispatcherThread_);
  JoinOrRelease(timeoutThread_);
}

void RequestManager::WaitForThreads() {
  if (started_) return;  // nothing was told to stop
  JoinPreviousThreads();
}

void RequestManager::ShutdownAtUnload(bool mayWait) {
  constexpr uint32_t kUnloadWaitMs = 2000;
  Stop();
  auto run = std::atomic_load(&run_);
  if (!run || (mayWait && run->exited.WaitFor(kUnloadWaitMs))) {
    JoinPreviousThreads();
    return;
  }
  if (dispatcherThread_.joinable()) dispatcherThread_.detach();
  if (timeoutThread_.joinable()) timeoutThread_.detach();
  threadsOutlived_ = true;
}

void RequestManager::AddCallBack(BaseIPCCallBack* request) {
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  pending_.push_back(request);
  ++pendingCount_;
}

void RequestManager::Notify() {
  if (auto run = std::atomic_load(&run_)) run->workEvent.Set();
}

bool RequestManager::IsNotPending(BaseIPCCallBack* request) {
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  return std::find(pending_.begin(), pending_.end(), request) == pending_.end();
}

bool RequestManager::ActOnPending(BaseIPCCallBack* request, uint64_t serial,
                                  const std::function<void(BaseIPCCallBack&)>& act) {
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  // The address alone may be a new request's: the serial tells them apart.
  if (std::find(pending_.begin(), pending_.end(), request) == pending_.end() || request->serial != serial ||
      request->finished)
    return false;
  act(*request);
  return true;
}

bool RequestManager::HasKitUpdateFor(const BaseIPCCallBack& request) {
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  return std::any_of(pending_.begin(), pending_.end(), [&request](BaseIPCCallBack* r) {
    auto* kit = dynamic_cast<UpdateKitIPCCallBack*>(r);
    return kit && kit->waitingRequest == &request && kit->waitingSerial == request.serial && !kit->finished;
  });
}

BaseIPCCallBack* RequestManager::MakeRequest(const std::string& header, const std::string& body,
                                             BaseSDKCallBack* callback, uint32_t timeoutMs) {
  auto request = std::make_unique<BaseIPCCallBack>();
  request->userCallBack = callback;
  request->headerText = header;
  request->bodyText = body;
  request->startTick = platform::TickCount();
  request->timeoutMs = timeoutMs;
  JsonCodec().ParseRequestHeader(header, request->requestInfo);
  return request.release();
}

void RequestManager::SendRequest(const std::string& header, const std::string& body, BaseSDKCallBack* callback) {
  BaseIPCCallBack* request = MakeRequest(header, body, callback, kSyncTimeoutMs);
  request->synchronous = true;
  auto done = std::make_shared<platform::Event>(platform::Event::Reset::kManual, false);
  request->doneEvent = done;
  AddCallBack(request);
  Notify();
  done->WaitFor(kSyncWaitMs);
}

void RequestManager::SendRequestAsyn(const std::string& header, const std::string& body, BaseSDKCallBack* callback,
                                     int timeoutMs) {
  if (timeoutMs < 0) {
    LocalError e = MakeLocalError(kCodeBadTimeout, kTextBadTimeout);
    if (callback)
      callback->OnResult(std::atoi(e.status.error_code.c_str()), e.status.error_code.c_str(), e.header.c_str(),
                         e.body.c_str());
    return;
  }
  AddCallBack(MakeRequest(header, body, callback, static_cast<uint32_t>(timeoutMs)));
  Notify();
}

// ---- the dispatcher ----

void RequestManager::DispatchLoop(const std::shared_ptr<RunState>& run) {
  while (!run->stopping) {
    run->workEvent.WaitFor(kPassMs);
    try {
      DispatchPass(*run);
    } catch (...) {
      // The rest of the pass is dropped; the next pass picks it up.
    }
  }
}

void RequestManager::DispatchPass(const RunState& run) {
  std::vector<BaseIPCCallBack*> snapshot;
  {
    std::lock_guard<std::mutex> lock(g_pendingMutex);
    snapshot.assign(pending_.begin(), pending_.end());
  }
  for (BaseIPCCallBack* request : snapshot) {
    // A stop from inside a callback of this pass may be followed by a start whose
    // dispatcher now owns the list: this one must not touch it any further.
    if (run.stopping) return;
    if (request->finished) {
      if (!request->ReplyRunning()) Retire(request);
    } else if (request->sent) {
      std::string empty;
      if (request->kitUpdateFailed || (request->awaitingDecision && request->decision != -1))
        request->OnReply(empty);
    } else if (request->direct) {
      ClientManager::GetInstance()->SendMessageAsyn(request->prebuiltMessage, request);
      request->sent = true;
    } else {
      DispatchOne(request->headerText, request->bodyText, request);
      request->sent = true;
    }
  }
}

void RequestManager::Retire(BaseIPCCallBack* request) {
  if (request->synchronous && request->doneEvent) request->doneEvent->Set();
  if (int32_t id = request->messageId) ClientManager::GetInstance()->NotifyComplete(id);
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  pending_.remove(request);
  --pendingCount_;
  delete request;
}

void RequestManager::DispatchOne(std::string header, std::string body, BaseIPCCallBack* request) {
  try {
    if (IsTsyAvailable() != 0) {
      request->CompleteWithError(kCodeServiceNotUsable, kTextServiceNotUsable);
      return;
    }
    ReplyStatus status;
    std::string text = JsonCodec().BuildRequestText(header.c_str(), body.c_str(), status);
    if (status.status_code == kCodeSuccess)
      ClientManager::GetInstance()->SendMessageAsyn(text, request);
    else
      request->CompleteWithError(status.error_code, status.error_reason);
  } catch (...) {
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
  try {
    std::lock_guard<std::mutex> lock(g_pendingMutex);
    for (BaseIPCCallBack* request : pending_) {
      if (request->finished || request->IsClaimed()) continue;
      if (request->waitingKitUpdate && IsTimedOut(request->startTick, kKitUpdateWaitMs)) {
        if (request->TryClaim()) kitUpdateExpired.push_back(request);
      } else if (request->timeoutMs != 0 && IsTimedOut(request->startTick, request->timeoutMs)) {
        if (request->TryClaim()) timedOut.push_back(request);
      }
    }
  } catch (...) {
  }
  for (BaseIPCCallBack* request : kitUpdateExpired) {
    try {
      request->CompleteClaimedWithError(kSvcCodeUpdateFailed, kSvcTextUpdateFailed);
    } catch (...) {
    }
  }
  for (BaseIPCCallBack* request : timedOut) TimeoutOne(request);
}

void RequestManager::TimeoutOne(BaseIPCCallBack* request) {
  try {
    request->CompleteClaimedWithError(kCodeTimeOut, kTextTimeOut);
  } catch (...) {
  }
}

RequestManager::~RequestManager() {
  // Only when no thread of ours can still touch a request: the library's unload
  // has stopped and joined them first, where it may.
  if (threadsOutlived_ || dispatcherThread_.joinable() || timeoutThread_.joinable()) {
    if (dispatcherThread_.joinable()) dispatcherThread_.detach();
    if (timeoutThread_.joinable()) timeoutThread_.detach();
    return;
  }
  for (BaseIPCCallBack* request : pending_) delete request;
  pending_.clear();
}

}  // namespace tsy
