// The library's static objects, in the order they are built at load (and torn
// down in reverse), and the start-up and shut-down exports.
#include <string>

#include "platform/mutex.h"
#include "platform/unload.h"
#include "sdk/common/constants.h"
#include "sdk/ipc/client_manager.h"
#include "sdk/ipc/library_thread.h"
#include "sdk/ipc/request_manager.h"
#include "sdk/service/app_info.h"
#include "sdk/update/prompt_manager.h"
#include "sdk/update/update_broadcast_callback.h"
#include "sdk/update/update_handling.h"
#include "tessaly/base_sdk.h"

namespace tsy {

// Test builds set it before the threads start; each start then takes one in a
// compare-exchange loop, whose atomicity is all it needs.
std::atomic<int> g_threadStartsBeforeFailure{-1};

platform::Mutex g_lifecycleMutex;
ClientManager g_clientManager;
platform::Mutex g_promptMutex;
PromptManager g_promptManager;
platform::Mutex g_pendingMutex;
UpdateHandling g_updateHandling;  // no data: nothing to build or tear down
RequestManager g_requestManager{g_updateHandling};

namespace {

// Stops what runs before the managers are destroyed. Made at the first start,
// after the objects made on first use that the threads reach (the identity, the
// logger), so it is torn down before them.
struct Teardown {
  ~Teardown() {
    bool mayWait = platform::MayWaitAtUnload();
    if (mayWait) {
      g_lifecycleMutex.Lock();
    } else if (!g_lifecycleMutex.TryLock()) {
      // A start or stop was cut short (its thread is gone, or still runs): keep
      // everything a thread may reach.
      g_clientManager.KeepClientAtUnload();
      g_requestManager.KeepRequestsAtUnload();
      return;
    }
    // What is freed depends on whether a thread really still runs, not on whether
    // one ever ran.
    bool threadsRun = g_requestManager.ShutdownAtUnload(mayWait);
    threadsRun = g_promptManager.ShutdownAtUnload(mayWait) || threadsRun;
    threadsRun = g_clientManager.ShutdownAtUnload(mayWait, threadsRun) || threadsRun;
    if (threadsRun) g_requestManager.KeepRequestsAtUnload();
    g_lifecycleMutex.Unlock();
  }
};

void EnsureTeardown() {
  AppInfo::GetInstance();
  VrLogger::GetInstance();
  static Teardown teardown;
}

const std::string kTag = "BaseSDK";

void LogInfo(const std::string& text, const char* function) { TSYLOGI(kTag, text + "(" + function + ")"); }
void LogError(const std::string& text, const char* function) { TSYLOGE(kTag, text + "(" + function + ")"); }

uint64_t g_starts TSY_GUARDED_BY(g_lifecycleMutex) = 0;

void StartManagers() {
  RequestManager::LifecycleCall call;
  EnsureTeardown();
  for (;;) {
    RequestManager::Ending earlier;
    {
      platform::MutexLock lock(g_lifecycleMutex);
      earlier = g_requestManager.TakeEnding();
      // One dispatcher at a time: those of earlier starts end first, unless the
      // calling thread is one of them.
      if (!earlier.Running()) {
        ++g_starts;
        g_clientManager.Start();
        g_promptManager.Start();  // nothing when its thread runs already
        g_requestManager.Start();
        auto callback = std::make_unique<UpdateBroadcastCallBack>();
        g_clientManager.broadcastList().Add(callback.get());
        g_clientManager.AdoptBroadcastCallBack(std::move(callback));
        return;
      }
    }
    earlier.Wait();
  }
}

void StopManagers() {
  RequestManager::LifecycleCall call;
  RequestManager::Ending ending;
  for (;;) {
    uint64_t mark = 0;
    uint64_t starts;
    {
      platform::MutexLock lock(g_lifecycleMutex);
      // Registrations made while stopped are kept for the next start.
      if (g_clientManager.started()) mark = g_clientManager.broadcastList().Clear();
      starts = g_starts;
    }
    // A delivery in progress may wait in SendRequest: it finishes before the
    // request manager stops. On a dispatcher or watcher of ours it could be
    // waiting for this very thread, so there it is not waited for.
    if (!RequestManager::OnOwnThread()) g_clientManager.broadcastList().WaitForDeliveries(mark);
    platform::MutexLock lock(g_lifecycleMutex);
    if (g_starts != starts) continue;  // started meanwhile: its registrations go too
    g_requestManager.Stop();
    if (g_clientManager.started()) g_promptManager.Stop();
    g_clientManager.Stop();
    ending = g_requestManager.TakeEnding();
    break;
  }
  ending.Wait();
}

}  // namespace

ClientManager* ClientManager::GetInstance() { return &g_clientManager; }
PromptManager* PromptManager::GetInstance() { return &g_promptManager; }
RequestManager* RequestManager::GetInstance() { return &g_requestManager; }

}  // namespace tsy

using namespace tsy;

void BaseSDKInit() {
  initTsyLog(10, 10);
  LogInfo("BaseSDKInit start.", "BaseSDKInit");
  try {
    (void)IsTsyAvailable();
    StartManagers();
  } catch (...) {
    LogError("BaseSDK Init Inner error.", "BaseSDKInit");
  }
  LogInfo("BaseSDKInit end.", "BaseSDKInit");
}

int BaseSDKInitWithSerStatus() {
  initTsyLog(10, 10);
  LogInfo("BaseSDKInitWithSerStatus begin.", "BaseSDKInitWithSerStatus");
  try {
    int status = IsTsyAvailable();
    if (status != 0) {
      // "error" is followed by a full-width comma (0xA3 0xAC) and a blank.
      LogError("TessalyService status error\xA3\xAC errorcode = " + std::to_string(status),
               "BaseSDKInitWithSerStatus");
      return status;
    }
    StartManagers();
  } catch (...) {
    LogError("BaseSDKInitWithSerStatus Inner error.", "BaseSDKInitWithSerStatus");
    return std::stoi(kCodeInnerError);
  }
  LogInfo("BaseSDKInitWithSerStatus end.", "BaseSDKInitWithSerStatus");
  return 0;
}

void BaseSDKUnInit() {
  LogInfo("BaseSDKUnInit start.", "BaseSDKUnInit");
  try {
    StopManagers();
  } catch (...) {
    LogError("BaseSDKUnInit Inner error.", "BaseSDKUnInit");
  }
  LogInfo("BaseSDKUnInit end.", "BaseSDKUnInit");
}

void RegistBroadcastCallBack(BaseSDKBroadcastCallBack* callback) {
  if (callback) g_clientManager.broadcastList().Add(callback);
}
