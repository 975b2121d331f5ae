// Win32 answer for app_info_path.h: a shared, non-inherited CRT stream for the
// identity file.
#include <share.h>

#include "platform/win_headers.h"
#include "sdk/service/app_info_path.h"

namespace tsy::platform {

std::FILE* OpenConfigFile(const std::string& path, int& error) {
  ::SetLastError(ERROR_SUCCESS);
  std::FILE* file = ::_fsopen(path.c_str(), "rtN", _SH_DENYNO);
  error = file ? 0 : static_cast<int>(::GetLastError());
  return file;
}

}  // namespace tsy::platform
