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

void SleepMs(unsigned ms) { ::Sleep(ms); }

}  // namespace tsy::platform
