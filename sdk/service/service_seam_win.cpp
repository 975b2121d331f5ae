#include "sdk/service/service_seam_win.h"

#include <cstring>

#include "platform/mutex.h"
#include "platform/win_headers.h"

namespace tsy::platform {

namespace {

struct Record {
  bool active = false;
  std::wstring name;
  uint32_t state = 0;
  std::wstring binaryPath;
};

Mutex g_recordMutex;
Record g_record TSY_GUARDED_BY(g_recordMutex);

Record CurrentRecord() {
  MutexLock lock(g_recordMutex);
  return g_record;
}

}  // namespace

void SetServiceRecordForTesting(const std::wstring& name, uint32_t state, const std::wstring& binaryPath) {
  MutexLock lock(g_recordMutex);
  g_record = Record{true, name, state, binaryPath};
}

void ClearServiceRecordForTesting() {
  MutexLock lock(g_recordMutex);
  g_record = Record{};
}

bool ServiceRecordActive() { return CurrentRecord().active; }

bool ServiceRecordInstalled(const wchar_t* name) {
  Record record = CurrentRecord();
  return name && record.state != 0 && ::_wcsicmp(name, record.name.c_str()) == 0;
}

bool ServiceRecordStatus(ServiceStatusInfo& status) {
  Record record = CurrentRecord();
  if (record.state == 0) return false;
  status.currentState = record.state;
  status.waitHint = 0;
  return true;
}

bool ServiceRecordConfiguration(void* buffer, uint32_t size, uint32_t& needed, uint32_t& error) {
  Record record = CurrentRecord();
  const size_t pathBytes = (record.binaryPath.size() + 1) * sizeof(wchar_t);
  const size_t bytes = sizeof(QUERY_SERVICE_CONFIGW) + pathBytes;
  if (!buffer || size < bytes) {
    needed = static_cast<uint32_t>(bytes);
    error = ERROR_INSUFFICIENT_BUFFER;
    return false;
  }
  auto* config = static_cast<QUERY_SERVICE_CONFIGW*>(buffer);
  std::memset(config, 0, sizeof(*config));
  auto* path = reinterpret_cast<wchar_t*>(config + 1);
  std::memcpy(path, record.binaryPath.c_str(), pathBytes);
  config->lpBinaryPathName = path;
  return true;
}

}  // namespace tsy::platform
