// Host answers for app_info_path.h: dladdr and the loader's object list for the
// module, fopen with close-on-exec for the identity file.
#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "sdk/service/app_info_path.h"

namespace tsy {

ModuleHandle GetSelfModule() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&GetSelfModule), &info) == 0) return nullptr;
  return info.dli_fbase;
}

namespace os {

namespace {

struct ObjectSearch {
  uintptr_t address = 0;
  bool found = false;
  bool isMainProgram = false;
  std::string name;
};

int FindObject(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<ObjectSearch*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
    if (search->address >= begin && search->address < begin + ph.p_memsz) {
      search->found = true;
      // The loader names the main program "".
      search->isMainProgram = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
      if (!search->isMainProgram) search->name = info->dlpi_name;
      return 1;
    }
  }
  return 0;
}

void CopyOut(const std::string& text, char* buffer, std::size_t size) {
  std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

void ModuleFileName(ModuleHandle module, char* buffer, std::size_t size) {
  if (size == 0) return;
  buffer[0] = '\0';
  ObjectSearch search;
  search.address = reinterpret_cast<uintptr_t>(module);
  if (module != nullptr) ::dl_iterate_phdr(&FindObject, &search);
  if (module == nullptr || search.isMainProgram) {
    char exe[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n > 0) CopyOut(std::string(exe, static_cast<std::size_t>(n)), buffer, size);
    return;
  }
  if (!search.found) return;
  // A library loaded by a relative name is resolved as the loader resolved it.
  char resolved[PATH_MAX];
  if (::realpath(search.name.c_str(), resolved) != nullptr)
    CopyOut(resolved, buffer, size);
  else
    CopyOut(search.name, buffer, size);
}

std::FILE* OpenConfigFile(const std::string& path, int& error) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "re");
  error = file ? 0 : errno;
  return file;
}

}  // namespace os

}  // namespace tsy
