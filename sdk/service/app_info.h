// The client application's identity: app_id and client_id from the identity file
// "TessalyConfig.json" beside this library (GetConfigPath).
//
// The file is loaded on the first need and kept for the life of the process; a
// load that fails is logged and tried again on the next ask. First loads are
// serialised; once loaded, reads take no lock.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace tsy {

// Takes the ids from the text of an identity file, logging what is missing;
// false, leaving both untouched, when the text does not parse. The loader's own
// step after reading the file, apart so the fuzz target can feed it bytes.
bool ReadIdentity(const std::string& text, std::string& appId, std::string& clientId);

class AppInfo {
 public:
  static AppInfo* GetInstance();

  // Each loads the file first if it is not loaded; empty while nothing was loaded.
  std::string GetAppId();
  std::string GetClientId();
  void Init();

  AppInfo(const AppInfo&) = delete;
  AppInfo& operator=(const AppInfo&) = delete;

 private:
  AppInfo() = default;
  std::string Read(const std::string AppInfo::*member);
  void LoadLocked();

  // Set with release once the ids are written, read with acquire.
  std::atomic<bool> loaded{false};
  std::string appId;
  std::string clientId;
  std::mutex loadMutex;
};

}  // namespace tsy
