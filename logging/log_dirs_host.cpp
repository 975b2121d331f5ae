// Host stand-ins for the access-listed log folders: mode bits in place of lists.
#include "logging/log_dirs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.h"

namespace tsy::logging {

bool CreateDirectoryWithDacl(const std::string& path, int userFolder) {
  if (platform::PathExists(path)) return true;
  // "usr": every user may add files and no one may remove another's (1777);
  // "admin": the owner alone.
  mode_t mode = userFolder ? 01777 : 0700;
  if (::mkdir(path.c_str(), 0700) != 0) return false;
  // The mode is set on the folder opened, not on whatever a link put in its place
  // meanwhile would name.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool set = ::fchmod(fd, mode) == 0;
  ::close(fd);
  return set;
}

bool IsTrustedAdminFolder(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace tsy::logging
