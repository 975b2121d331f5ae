// Win32 implementations of process.h; nothing but the OS calls goes here.
#include "platform/process.h"

#include <vector>

#include "platform/scoped_handle.h"

namespace tsy::platform {

bool QueryProcessImagePath(std::string& path) {
  ScopedKernelHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, ::GetCurrentProcessId()));
  if (!process) return false;
  std::vector<char> buffer(2048, '\0');
  DWORD size = 2047;
  if (::QueryFullProcessImageNameA(process.get(), 0, buffer.data(), &size) == 1)
    path.assign(buffer.data());
  else
    path.clear();
  return true;
}

ModuleHandle ModuleHolding(const void* address) {
  MEMORY_BASIC_INFORMATION info{};
  if (::VirtualQuery(address, &info, sizeof(info)) == 0) return nullptr;
  return info.AllocationBase;
}

void ModuleFileName(ModuleHandle module, char* buffer, std::size_t size) {
  if (size == 0) return;
  DWORD n = ::GetModuleFileNameA(static_cast<HMODULE>(module), buffer, static_cast<DWORD>(size));
  // A cut name is NUL-terminated since Vista, but not on older systems.
  buffer[n < size ? n : size - 1] = '\0';
}

bool IsProcessElevated() {
  ScopedKernelHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  TOKEN_ELEVATION elevation{};
  DWORD returned = 0;
  if (!::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof(elevation), &returned))
    return false;
  return returned == sizeof(elevation) && elevation.TokenIsElevated != 0;
}

}  // namespace tsy::platform
