// The portable steps of the identity file's path; platform/ answers the module
// questions, app_info_os_*.cpp opens the file.
#include "sdk/service/app_info_path.h"

#include <cstring>

#include "platform/paths.h"

namespace tsy {

namespace {
constexpr std::size_t kModuleNameSize = 260;
const char kConfigFileName[] = "TessalyConfig.json";

bool IsSeparator(char c) { return c == '/' || c == platform::kPathSeparator; }
}  // namespace

namespace detail {

void RemoveFileSpec(std::string& path) {
  std::size_t start = (path.size() >= 2 && path[1] == ':') ? 2 : 0;
  std::size_t sep = std::string::npos;
  for (std::size_t i = start; i < path.size(); ++i)
    if (IsSeparator(path[i])) sep = i;
  if (sep == std::string::npos) {
    path.resize(start);
    return;
  }
  path.resize(sep == start ? sep + 1 : sep);
}

}  // namespace detail

platform::ModuleHandle GetSelfModule() {
  return platform::ModuleHolding(reinterpret_cast<const void*>(&GetSelfModule));
}

std::string GetConfigPath() {
  std::string path(kModuleNameSize, '\0');
  platform::ModuleFileName(GetSelfModule(), &path[0], path.size());
  path.resize(std::strlen(path.c_str()));
  detail::RemoveFileSpec(path);
  return path + platform::kPathSeparator + kConfigFileName;
}

}  // namespace tsy
