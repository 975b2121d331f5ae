// Host stand-ins for utils_os.h: the registry folder tree under $TESSALY_REGISTRY,
// localtime_r. Only OS calls and their checks here.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/paths.h"
#include "platform/trust_host.h"
#include "sdk/common/utils_os.h"

namespace tsy::platform {

namespace {

std::string RegistryRoot() {
  const char* root = std::getenv("TESSALY_REGISTRY");
  if (root != nullptr && *root != '\0') return root;
  return CommonAppDataFolder() + "/Tessaly/registry";
}

// As only administrators can change HKEY_LOCAL_MACHINE: refuse anything owned by
// another user, or that group or others may write.
bool TrustedFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && IsTrusted(st);
}

// A value name is one file name: nothing that could climb out of the key.
bool UsableValueName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

bool QueryVridValue(const std::string& name, unsigned char* buffer, uint32_t& size) {
  if (!UsableValueName(name)) return false;
  std::string path = RegistryRoot();
  if (!TrustedFolder(path)) return false;
  for (const char* part : {"HKEY_LOCAL_MACHINE", "SOFTWARE", "Tessaly", "VRID"}) {
    path += '/';
    path += part;
    if (!TrustedFolder(path)) return false;
  }
  path += '/' + name;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && IsTrusted(st) &&
            st.st_size >= 0 && static_cast<uint64_t>(st.st_size) <= size;
  std::size_t done = 0;
  while (ok) {
    ssize_t n = ::read(fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
    if (done == size) {
      // One byte more than announced means the value is too long, as on Windows.
      unsigned char extra;
      if (::read(fd, &extra, 1) != 0) ok = false;
      break;
    }
  }
  ::close(fd);
  if (ok) size = static_cast<uint32_t>(done);
  return ok;
}

bool LocalTimeNow(std::tm& out) {
  std::time_t now = std::time(nullptr);
  return ::localtime_r(&now, &out) != nullptr;
}

}  // namespace tsy::platform
