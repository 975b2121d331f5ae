// LoadLibrary-based DynLib for the Windows tests.
#include <filesystem>
#include <random>

#include "platform/win_headers.h"
#include "support/app_info_dynlib.h"

namespace tsy::test {

DynLib::DynLib(const std::string& path) : handle_(::LoadLibraryA(path.c_str())) {}

DynLib::~DynLib() {
  if (handle_) ::FreeLibrary(static_cast<HMODULE>(handle_));
}

void* DynLib::Symbol(const char* name) const {
  return handle_ ? reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name)) : nullptr;
}

void* DynLib::BaseOf(void* address) {
  HMODULE module = nullptr;
  ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCSTR>(address), &module);
  return module;
}

std::string DynLib::PathOf(void* address) {
  char name[MAX_PATH] = {};
  ::GetModuleFileNameA(static_cast<HMODULE>(BaseOf(address)), name, MAX_PATH);
  return name;
}

void SetEnv(const char* name, const char* value) { ::SetEnvironmentVariableA(name, value); }

std::string MakeTempFolder() {
  std::random_device device;
  for (int i = 0; i < 100; ++i) {
    auto path = std::filesystem::temp_directory_path() / ("tsy-test-" + std::to_string(device()));
    std::error_code ec;
    if (std::filesystem::create_directory(path, ec)) return path.string();
  }
  return std::string();
}

}  // namespace tsy::test
