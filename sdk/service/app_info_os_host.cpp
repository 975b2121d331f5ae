// Host answer for app_info_path.h: fopen with close-on-exec for the identity file.
#include <cerrno>

#include "sdk/service/app_info_path.h"

namespace tsy::platform {

std::FILE* OpenConfigFile(const std::string& path, int& error) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "re");
  error = file ? 0 : errno;
  return file;
}

}  // namespace tsy::platform
