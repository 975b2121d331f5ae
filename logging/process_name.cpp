#include "logging/process_name.h"

#include "platform/paths.h"
#include "platform/process.h"

namespace tsy::logging {

std::string ProcessNameFromImagePath(const std::string& path) {
  std::string::size_type slash = path.rfind(platform::kPathSeparator);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string::size_type ext = name.find(".exe");
  if (ext != std::string::npos) name.erase(ext);
  return name;
}

bool GetCurrentProcessName(std::string& name) {
  std::string path;
  if (!platform::QueryProcessImagePath(path)) return false;
  name = ProcessNameFromImagePath(path);
  return true;
}

}  // namespace tsy::logging
