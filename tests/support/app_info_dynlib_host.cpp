// dlopen-based DynLib for the host tests.
#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>

#include "support/app_info_dynlib.h"

namespace tsy::test {

DynLib::DynLib(const std::string& path) : handle_(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}

DynLib::~DynLib() {
  if (handle_) ::dlclose(handle_);
}

void* DynLib::Symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

void* DynLib::BaseOf(void* address) {
  Dl_info info{};
  return ::dladdr(address, &info) ? info.dli_fbase : nullptr;
}

std::string DynLib::PathOf(void* address) {
  Dl_info info{};
  if (!::dladdr(address, &info) || info.dli_fname == nullptr) return std::string();
  return std::filesystem::canonical(info.dli_fname).string();
}

void SetEnv(const char* name, const char* value) {
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}

std::string MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tsy-test-XXXXXX").string();
  return ::mkdtemp(&pattern[0]) ? pattern : std::string();
}

}  // namespace tsy::test
