// Host implementations of file.h.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

namespace tsy::platform {

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

namespace {

// Windows gives a new file the rights its folder passes on. The host's nearest
// form: a file created in a folder that every user may write (sticky, 1777) is
// writable by every user, so processes of other users can append to it too.
void InheritFolderAccess(int fd, const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0 && (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH))
    ::fchmod(fd, 0666);
}

}  // namespace

std::FILE* OpenSharedFile(const std::string& path, bool truncate) {
  int flags = O_WRONLY | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND);
  int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0644);
  if (fd >= 0)
    InheritFolderAccess(fd, path);
  else if (errno == EEXIST)
    fd = ::open(path.c_str(), flags);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, truncate ? "wb" : "ab");
  if (!stream) {
    int saved = errno;
    ::close(fd);
    errno = saved;
  }
  return stream;
}

bool OpenFileSize(std::FILE* stream, uint64_t& size) {
  struct stat st;
  if (::fstat(::fileno(stream), &st) != 0) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

std::string ParentFolder(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool CreateFolders(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return !ec && std::filesystem::is_directory(path, ec);
}

bool AddPermissionBits(const std::string& path, unsigned bits) {
  std::error_code ec;
  std::filesystem::permissions(path, static_cast<std::filesystem::perms>(bits), std::filesystem::perm_options::add, ec);
  return !ec;
}

void SleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace tsy::platform
