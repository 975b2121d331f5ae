// Host implementations of file.h.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace tsy::platform {

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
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

// What a log file must be to be written: a regular file no other name reaches, so
// a link, a FIFO or a device planted under its name is refused. `st` is what fstat said.
bool IsPlainFile(int fd, struct stat& st) {
  if (::fstat(fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
    errno = EINVAL;
    return false;
  }
  return true;
}

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity identity;
  identity.volume = static_cast<uint64_t>(st.st_dev);
  identity.index = static_cast<uint64_t>(st.st_ino);
  return identity;
}

int Fail(int fd) {
  int saved = errno;
  ::close(fd);
  errno = saved;
  return -1;
}

// O_NOFOLLOW: a link at the name fails with ELOOP; O_NONBLOCK: a FIFO without a
// reader fails with ENXIO instead of waiting for one.
int OpenChecked(const std::string& path, bool truncate, const FileIdentity* truncateOnly) {
  int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0644);
  if (fd >= 0) {
    InheritFolderAccess(fd, path);
    return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? fd : Fail(fd);
  }
  if (errno != EEXIST) return -1;
  fd = ::open(path.c_str(), flags);
  if (fd < 0) return -1;
  struct stat st;
  if (!IsPlainFile(fd, st) || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return Fail(fd);
  if (!truncate || (truncateOnly && !(IdentityOf(st) == *truncateOnly))) return fd;
  return ::ftruncate(fd, 0) == 0 ? fd : Fail(fd);
}

}  // namespace

std::FILE* OpenSharedFile(const std::string& path, bool truncate, const FileIdentity* truncateOnly) {
  int fd = OpenChecked(path, truncate, truncateOnly);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "ab");
  if (!stream) Fail(fd);
  return stream;
}

bool OpenFileIdentity(std::FILE* stream, FileIdentity& identity) {
  struct stat st;
  if (::fstat(::fileno(stream), &st) != 0) return false;
  identity = IdentityOf(st);
  return true;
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

bool CreateFolderSteps(const std::string& base, const std::vector<std::string>& steps, unsigned newLastBits) {
  int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  bool createdLast = false;
  for (const std::string& step : steps) {
    bool created = ::mkdirat(dir, step.c_str(), 0777) == 0;
    if (!created && errno != EEXIST) {
      ::close(dir);
      return false;
    }
    // ELOOP for a link, ENOTDIR for anything else that is no folder.
    int next = ::openat(dir, step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    if (next < 0) return false;
    dir = next;
    createdLast = created;
  }
  struct stat st;
  bool ok = !createdLast || newLastBits == 0 ||
            (::fstat(dir, &st) == 0 && ::fchmod(dir, (st.st_mode & 07777) | (newLastBits & 07777)) == 0);
  ::close(dir);
  return ok;
}

bool AddPermissionBits(const std::string& path, unsigned bits) {
  std::error_code ec;
  std::filesystem::permissions(path, static_cast<std::filesystem::perms>(bits), std::filesystem::perm_options::add, ec);
  return !ec;
}

}  // namespace tsy::platform
