// Host stand-ins for process.h: /proc for the image path, uid 0 for elevation.
#include "platform/process.h"

#include <limits.h>
#include <unistd.h>

namespace tsy::platform {

bool QueryProcessImagePath(std::string& path) {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0)
    path.clear();
  else
    path.assign(buffer, static_cast<size_t>(n));
  return true;
}

bool IsProcessElevated() { return ::geteuid() == 0; }

}  // namespace tsy::platform
