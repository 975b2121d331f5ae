#include "sdk/service/app_info.h"

#include <cstring>
#include <memory>
#include <sstream>

#include <json/json.h>

#include "sdk/service/app_info_path.h"
#include "tessaly/identity.h"
#include "tessaly/logging.h"

namespace tsy {

namespace {

const char kTag[] = "BaseSDK";
const char kWhere[] = "(AppInfo::Init)";

std::string ReadAll(std::FILE* file) {
  std::string text;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0) text.append(chunk, n);
  return text;
}

// Parses with the stream reader's defaults and comments collected. A file that
// would make the JSON library throw (too deep, or a top-level value that has no
// members) is a file that does not parse.
bool ParseIdentity(const std::string& text, Json::Value& root, std::string& errors) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  std::istringstream stream(text);
  try {
    if (!Json::parseFromStream(builder, stream, &root, &errors)) return false;
  } catch (const Json::Exception& e) {
    errors = e.what();
    return false;
  }
  if (!root.isObject() && !root.isNull()) {
    errors = "* Line 1, Column 1\n  The identity must be a JSON object.\n";
    return false;
  }
  return true;
}

int CopyId(const std::string& id, char* out, int outSize) {
  if (static_cast<long long>(outSize) > static_cast<long long>(id.size())) {
    std::memcpy(out, id.c_str(), id.size() + 1);
    return 0;
  }
  return static_cast<int>(id.size() + 1);
}

}  // namespace

bool ReadIdentity(const std::string& text, std::string& appId, std::string& clientId) {
  Json::Value root;
  std::string errors;
  if (!ParseIdentity(text, root, errors)) {
    TSYLOGE(kTag, "Load TessalyConfig failed, data parse error." + errors + kWhere);
    return false;
  }
  const Json::Value& app = root["app_id"];
  if (app.isString())
    appId = app.asString();
  else
    TSYLOGI(kTag, "Get app id null! type " + std::to_string(static_cast<int>(app.type())) + kWhere);
  const Json::Value& client = root["client_id"];
  if (client.isString())
    clientId = client.asString();
  else
    TSYLOGI(kTag, "Get client id null! type " + std::to_string(static_cast<int>(client.type())) + kWhere);
  return true;
}

AppInfo* AppInfo::GetInstance() {
  static AppInfo instance;
  return &instance;
}

std::string AppInfo::GetAppId() { return LoadedId(&AppInfo::appId_); }

std::string AppInfo::GetClientId() { return LoadedId(&AppInfo::clientId_); }

void AppInfo::Init() {
  if (loaded_.load(std::memory_order_acquire)) return;
  platform::MutexLock lock(loadMutex_);
  LoadLocked();
}

std::string AppInfo::LoadedId(const std::string AppInfo::*member) {
  if (loaded_.load(std::memory_order_acquire)) return this->*member;
  // Copied under the lock: another thread may be finishing a load meanwhile.
  platform::MutexLock lock(loadMutex_);
  LoadLocked();
  return this->*member;
}

void AppInfo::LoadLocked() {
  if (loaded_.load(std::memory_order_relaxed)) return;
  int error = 0;
  std::FILE* file = platform::OpenConfigFile(GetConfigPath(), error);
  if (file == nullptr) {
    TSYLOGE(kTag, "Load TessalyConfig failed, Error opening file." + std::to_string(error) + kWhere);
    return;
  }
  std::string text = ReadAll(file);
  std::fclose(file);

  if (!ReadIdentity(text, appId_, clientId_)) return;
  loaded_.store(true, std::memory_order_release);
}

}  // namespace tsy

int GetAppId(char* out, int outSize) {
  if (out == nullptr) return -1;
  return tsy::CopyId(tsy::AppInfo::GetInstance()->GetAppId(), out, outSize);
}

int GetClientId(char* out, int outSize) {
  if (out == nullptr) return -1;
  return tsy::CopyId(tsy::AppInfo::GetInstance()->GetClientId(), out, outSize);
}
