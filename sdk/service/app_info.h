// The client application's identity: app_id and client_id from the identity file
// "TessalyConfig.json" beside this library (GetConfigPath).
//
// The file is loaded on the first need and kept for the life of the process; a
// load that fails is logged and tried again on the next ask. First loads are
// serialised; once loaded, reads take no lock.
#pragma once

#include <atomic>
#include <string>

#include "platform/mutex.h"

namespace tsy {

// Takes the ids from the text of an identity file, logging what is missing;
// false, leaving both untouched, when the text does not parse. The loader's own
// step after reading the file, apart so the fuzz target can feed it bytes.
bool ReadIdentity(const std::string& text, std::string& appId, std::string& clientId);

class AppInfo {
 public:
  static AppInfo* GetInstance();

  // Each loads the file first if it is not loaded; empty while nothing was loaded.
  std::string GetAppId() TSY_EXCLUDES(loadMutex_);
  std::string GetClientId() TSY_EXCLUDES(loadMutex_);
  void Init() TSY_EXCLUDES(loadMutex_);

  AppInfo(const AppInfo&) = delete;
  AppInfo& operator=(const AppInfo&) = delete;

 private:
  AppInfo() = default;
  std::string LoadedId(const std::string AppInfo::*member) TSY_EXCLUDES(loadMutex_);
  void LoadLocked() TSY_REQUIRES(loadMutex_);

  // Release after the ids are written, acquire before they are read without the
  // lock; a relaxed read is enough under the lock, which orders it already.
  std::atomic<bool> loaded_{false};
  // Written under loadMutex_ and only until loaded_ is set; from then on read
  // without the lock, which is why no lock annotation can describe them.
  std::string appId_;
  std::string clientId_;
  platform::Mutex loadMutex_;
};

}  // namespace tsy
