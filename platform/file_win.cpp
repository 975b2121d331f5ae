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

std::FILE* OpenSharedFile(const std::string& path, bool truncate) {
  // CreateFile rather than _fsopen: its handle is not inheritable unless asked, and
  // FILE_SHARE_DELETE lets a rotation rename the file while others hold it open.
  ScopedFileHandle file(::CreateFileA(path.c_str(), truncate ? GENERIC_WRITE : FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      truncate ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
  if (!file) {
    errno = ::GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    return nullptr;
  }
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_BINARY | _O_APPEND);
  if (fd == -1) return nullptr;
  file.release();  // the descriptor owns it now
  std::FILE* stream = ::_fdopen(fd, "ab");
  if (!stream) ::_close(fd);
  return stream;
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

bool AddPermissionBits(const std::string& path, unsigned bits) {
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!(bits & 0200) || !(attributes & FILE_ATTRIBUTE_READONLY)) return true;
  return ::SetFileAttributesA(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) != 0;
}

void SleepMs(unsigned ms) { ::Sleep(ms); }

}  // namespace tsy::platform
