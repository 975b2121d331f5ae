// Win32 implementations of paths.h.
#include "platform/paths.h"

#include <vector>

#include "platform/win_headers.h"
#include <shlobj.h>

namespace tsy::platform {

const char kPathSeparator = '\\';

std::string CommonAppDataFolder() {
  std::vector<char> buffer(2048, '\0');
  HRESULT hr = ::SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, buffer.data());
  if (hr < 0) return std::string();
  return std::string(buffer.data());
}

}  // namespace tsy::platform
