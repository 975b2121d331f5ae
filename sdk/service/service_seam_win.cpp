#include "sdk/service/service_seam_win.h"

#include <cstring>
#include <mutex>

#include "platform/win_headers.h"

namespace tsy::service::seam {

namespace {

struct Record {
  bool active = false;
  std::wstring name;
  uint32_t state = 0;
  std::wstring binaryPath;
};

std::mutex g_mutex;
Record g_record;

Record Current() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_record;
}

}  // namespace

void Set(const std::wstring& name, uint32_t state, const std::wstring& binaryPath) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_record = Record{true, name, state, binaryPath};
}

void Clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_record = Record{};
}

bool Active() { return Current().active; }

bool Installed(const wchar_t* name) {
  Record record = Current();
  return name && record.state != 0 && ::_wcsicmp(name, record.name.c_str()) == 0;
}

bool Status(ServiceStatusInfo& status) {
  Record record = Current();
  if (record.state == 0) return false;
  status.currentState = record.state;
  status.waitHint = 0;
  return true;
}

bool Configuration(void* buffer, uint32_t size, uint32_t& needed, uint32_t& error) {
  Record record = Current();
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

}  // namespace tsy::service::seam
