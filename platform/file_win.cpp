// Win32 implementations of file.h.
#include "platform/file.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "platform/scoped_handle.h"

namespace tsy::platform {

bool PathExists(const std::string& path) {
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsLink(const std::string& path) {
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

namespace {

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity identity;
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return identity;
}

// What a log file must be to be written: a disk file that is no reparse point and
// that no other name reaches, so a link or a device planted under its name, or a
// pipe that would block the writer, is refused.
bool IsPlainFile(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info)) return false;
  return !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
         info.nNumberOfLinks == 1;
}

}  // namespace

std::FILE* OpenSharedFile(const std::string& path, bool truncate, const FileIdentity* truncateOnly) {
  // CreateFile rather than _fsopen: its handle is not inheritable unless asked, and
  // FILE_SHARE_DELETE lets a rotation rename the file while others hold it open.
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which the check then refuses.
  ScopedFileHandle file(::CreateFileA(path.c_str(), (truncate ? GENERIC_WRITE : FILE_APPEND_DATA) | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) {
    errno = ::GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!IsPlainFile(file.get(), info)) {
    errno = EINVAL;
    return nullptr;
  }
  if (truncate) {
    // Emptied through the handle checked above, never by the name again.
    if (!truncateOnly || IdentityOf(info) == *truncateOnly) {
      LARGE_INTEGER start{};
      if (!::SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN) || !::SetEndOfFile(file.get())) {
        errno = EACCES;
        return nullptr;
      }
    }
  }
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_BINARY | _O_APPEND);
  if (fd == -1) return nullptr;
  file.release();  // the descriptor owns it now
  std::FILE* stream = ::_fdopen(fd, "ab");
  if (!stream) ::_close(fd);
  return stream;
}

bool OpenFileIdentity(std::FILE* stream, FileIdentity& identity) {
  auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &info)) return false;
  identity = IdentityOf(info);
  return true;
}

bool OpenFileSize(std::FILE* stream, uint64_t& size) {
  auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  LARGE_INTEGER length;
  if (handle == INVALID_HANDLE_VALUE || !::GetFileSizeEx(handle, &length)) return false;
  size = static_cast<uint64_t>(length.QuadPart);
  return true;
}

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The last separator, walking from the start so that the second byte
// of a double-byte character (which may be 0x5C) is skipped with its lead byte.
std::string::size_type LastSeparator(const std::string& path) {
  std::string::size_type last = std::string::npos;
  for (std::string::size_type i = 0; i < path.size(); ++i) {
    if (IsSeparator(path[i]))
      last = i;
    else if (::IsDBCSLeadByte(static_cast<BYTE>(path[i])))
      ++i;
  }
  return last;
}

bool IsFolder(const std::string& path) {
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::string ParentFolder(const std::string& path) {
  std::string::size_type sep = LastSeparator(path);
  return sep == std::string::npos ? std::string() : path.substr(0, sep);
}

bool CreateFolders(const std::string& path) {
  if (path.empty()) return false;
  if (IsFolder(path)) return true;
  if (PathExists(path)) return false;  // a file stands in the way
  std::string folder = path;
  // Trailing separators name the same folder.
  while (folder.size() > 1 && LastSeparator(folder) == folder.size() - 1) folder.pop_back();
  std::string::size_type sep = LastSeparator(folder);
  // A parent that cannot be made shows in the creation below.
  if (sep != std::string::npos && sep > 0) (void)CreateFolders(folder.substr(0, sep));
  if (::CreateDirectoryA(folder.c_str(), nullptr)) return true;
  return IsFolder(folder);  // another process may have made it meanwhile
}

namespace {

enum class StepKind { kMissing, kFolder, kRefused };

// The step itself, opened without following a link or junction there: its own
// attributes, not its target's. The attributes by name are asked too, as Wine
// shows a Unix link as a reparse point there only.
StepKind KindOf(const std::string& path) {
  DWORD named = ::GetFileAttributesA(path.c_str());
  if (named != INVALID_FILE_ATTRIBUTES && (named & FILE_ATTRIBUTE_REPARSE_POINT)) return StepKind::kRefused;
  ScopedFileHandle step(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!step) {
    DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? StepKind::kMissing : StepKind::kRefused;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(step.get(), &info)) return StepKind::kRefused;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return StepKind::kRefused;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? StepKind::kFolder : StepKind::kRefused;
}

}  // namespace

bool CreateFolderSteps(const std::string& base, const std::vector<std::string>& steps, unsigned newLastBits) {
  if (!IsFolder(base)) return false;
  std::string path = base;
  while (path.size() > 1 && LastSeparator(path) == path.size() - 1) path.pop_back();
  bool createdLast = false;
  for (const std::string& step : steps) {
    path += '\\' + step;
    StepKind kind = KindOf(path);
    createdLast = false;
    if (kind == StepKind::kMissing) {
      // CreateDirectory makes no folder where a link already stands; a link
      // planted after it made this one shows in the check below.
      createdLast = ::CreateDirectoryA(path.c_str(), nullptr) != 0;
      kind = KindOf(path);
    }
    if (kind != StepKind::kFolder) return false;
  }
  return !createdLast || AddPermissionBits(path, newLastBits);
}

bool AddPermissionBits(const std::string& path, unsigned bits) {
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!(bits & 0200) || !(attributes & FILE_ATTRIBUTE_READONLY)) return true;
  return ::SetFileAttributesA(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) != 0;
}

}  // namespace tsy::platform
