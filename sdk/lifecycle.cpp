// The library's static objects, in the order they are built at load (and torn
// down in reverse), and the start-up and shut-down exports.
#include <string>

#include "sdk/common/constants.h"
#include "sdk/ipc/client_manager.h"
#include "sdk/ipc/request_manager.h"
#include "sdk/service/app_info.h"
#include "sdk/unload.h"
#include "sdk/update/prompt_manager.h"
#include "sdk/update/update_broadcast_callback.h"
#include "tessaly/base_sdk.h"

namespace tsy {

ClientManager g_clientManager;
std::mutex g_promptMutex;
PromptManager g_promptManager;
std::mutex g_pendingMutex;
RequestManager g_requestManager;

namespace {

// Stops what runs before the managers are destroyed. Made at the first start,
// after the objects made on first use that the threads reach (the identity, the
// logger), so it is torn down before them.
struct Teardown {
  ~Teardown() {
    bool mayWait = MayWaitAtUnload();
    g_requestManager.ShutdownAtUnload(mayWait);
    g_promptManager.ShutdownAtUnload(mayWait);
    g_clientManager.ShutdownAtUnload(mayWait);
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

void StartManagers() {
  EnsureTeardown();
  g_clientManager.Start();
  g_requestManager.Start();
  auto callback = std::make_unique<UpdateBroadcastCallBack>();
  g_clientManager.broadcastList().Add(callback.get());
  g_clientManager.Adopt(std::move(callback));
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
    g_requestManager.Stop();
    g_clientManager.Stop();
    // After this no client broadcast callback runs again (the list's Clear waited
    // for a delivery in progress) and no dispatcher or watcher of ours is left.
    g_requestManager.WaitForThreads();
  } catch (...) {
    LogError("BaseSDKUnInit Inner error.", "BaseSDKUnInit");
  }
  LogInfo("BaseSDKUnInit end.", "BaseSDKUnInit");
}

void RegistBroadcastCallBack(BaseSDKBroadcastCallBack* callback) { g_clientManager.broadcastList().Add(callback); }
