// Host stand-ins for process.h: /proc for the image path, the dynamic loader for
// modules, uid 0 for elevation.
#include "platform/process.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace tsy::platform {

namespace {

// The executable as the kernel names it; empty when the link cannot be read.
std::string ImageLink() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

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

bool QueryProcessImagePath(std::string& path) {
  path = ImageLink();
  return true;
}

ModuleHandle ModuleHolding(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

void ModuleFileName(ModuleHandle module, char* buffer, std::size_t size) {
  if (size == 0) return;
  buffer[0] = '\0';
  ObjectSearch search;
  search.address = reinterpret_cast<uintptr_t>(module);
  if (module != nullptr) ::dl_iterate_phdr(&FindObject, &search);
  if (module == nullptr || search.isMainProgram) {
    CopyOut(ImageLink(), buffer, size);
    return;
  }
  if (!search.found) return;
  char resolved[PATH_MAX];
  if (::realpath(search.name.c_str(), resolved) != nullptr)
    CopyOut(resolved, buffer, size);
  else
    CopyOut(search.name, buffer, size);
}

bool IsProcessElevated() { return ::geteuid() == 0; }

}  // namespace tsy::platform
