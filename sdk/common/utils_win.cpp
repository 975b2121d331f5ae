// Win32 calls behind utils_os.h: the VRID registry key, localtime_s. Nothing but
// the calls and their handles here.
#include "platform/scoped_handle.h"
#include "platform/win_headers.h"
#include "sdk/common/utils_os.h"

namespace tsy::platform {

namespace {

const char kVridKeyPath[] = "SOFTWARE\\Tessaly\\VRID\\";

}  // namespace

bool QueryVridValue(const std::string& name, unsigned char* buffer, uint32_t& size) {
  ScopedRegistryKey key;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kVridKeyPath, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
    return false;
  DWORD bytes = size;
  if (::RegQueryValueExA(key.get(), name.c_str(), nullptr, nullptr, buffer, &bytes) != ERROR_SUCCESS)
    return false;
  size = bytes;
  return true;
}

bool LocalTimeNow(std::tm& out) {
  std::time_t now = std::time(nullptr);
  return ::localtime_s(&out, &now) == 0;
}

}  // namespace tsy::platform
