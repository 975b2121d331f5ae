// Win32 answers for app_info_path.h: VirtualQuery and GetModuleFileNameA for the
// module, a shared non-inherited CRT stream for the identity file.
#include <share.h>

#include "platform/win_headers.h"
#include "sdk/service/app_info_path.h"

namespace tsy {

ModuleHandle GetSelfModule() {
  MEMORY_BASIC_INFORMATION info{};
  if (::VirtualQuery(reinterpret_cast<LPCVOID>(&GetSelfModule), &info, sizeof(info)) == 0)
    return nullptr;
  return info.AllocationBase;
}

namespace os {

void ModuleFileName(ModuleHandle module, char* buffer, std::size_t size) {
  if (size == 0) return;
  DWORD n = ::GetModuleFileNameA(static_cast<HMODULE>(module), buffer, static_cast<DWORD>(size));
  // A cut name is NUL-terminated since Vista, but not on older systems.
  buffer[n < size ? n : size - 1] = '\0';
}

std::FILE* OpenConfigFile(const std::string& path, int& error) {
  ::SetLastError(ERROR_SUCCESS);
  std::FILE* file = ::_fsopen(path.c_str(), "rtN", _SH_DENYNO);
  error = file ? 0 : static_cast<int>(::GetLastError());
  return file;
}

}  // namespace os

}  // namespace tsy
