// Host stand-ins for paths.h.
#include "platform/paths.h"

#include <cstdlib>

namespace tsy::platform {

const char kPathSeparator = '/';

std::string CommonAppDataFolder() {
  const char* dir = std::getenv("TESSALY_PROGRAMDATA");
  return (dir && *dir) ? std::string(dir) : std::string("/var/lib/tessaly");
}

}  // namespace tsy::platform
