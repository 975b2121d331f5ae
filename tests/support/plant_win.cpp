#include "support/plant.h"

#include <cstring>

#include "platform/scoped_handle.h"
#include "platform/win_headers.h"

#include <winioctl.h>

namespace tsy::test {

namespace {

// A mount-point reparse buffer: the header, then the target's NT name.
struct MountPointBuffer {
  DWORD tag;
  WORD dataLength;
  WORD reserved;
  WORD substituteOffset;
  WORD substituteLength;
  WORD printOffset;
  WORD printLength;
  WCHAR names[1024];
};

bool MakeJunction(const std::string& target, const std::string& path) {
  if (!::CreateDirectoryA(path.c_str(), nullptr)) return false;
  platform::ScopedFileHandle folder(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  std::wstring name = L"\\??\\" + std::wstring(target.begin(), target.end());
  MountPointBuffer buffer{};
  if (!folder || name.size() + 2 > sizeof(buffer.names) / sizeof(WCHAR)) return false;
  buffer.tag = IO_REPARSE_TAG_MOUNT_POINT;
  buffer.substituteLength = static_cast<WORD>(name.size() * sizeof(WCHAR));
  buffer.printOffset = static_cast<WORD>(buffer.substituteLength + sizeof(WCHAR));
  std::memcpy(buffer.names, name.data(), buffer.substituteLength);
  buffer.dataLength = static_cast<WORD>(8 + buffer.printOffset + sizeof(WCHAR));
  DWORD returned = 0;
  bool made = ::DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, &buffer, 8 + buffer.dataLength, nullptr, 0,
                                &returned, nullptr) != 0;
  folder.reset();
  if (!made) ::RemoveDirectoryA(path.c_str());
  return made;
}

}  // namespace

const char* PlantName(Plant kind) {
  switch (kind) {
    case Plant::kFileLink: return "symbolic link to a file";
    case Plant::kHardLink: return "hard link";
    case Plant::kFifo: return "FIFO";
    case Plant::kFolderLink: return "junction";
  }
  return "?";
}

bool PlantAt(Plant kind, const std::string& target, const std::string& path) {
  switch (kind) {
    case Plant::kFileLink:
      // Wine answers success without making a link: look.
      if (!::CreateSymbolicLinkA(path.c_str(), target.c_str(), 0)) return false;
      return (::GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) &&
             ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    case Plant::kHardLink: return ::CreateHardLinkA(path.c_str(), target.c_str(), nullptr) != 0;
    case Plant::kFifo: return false;  // a pipe's name is no file path
    case Plant::kFolderLink: return MakeJunction(target, path);
  }
  return false;
}

}  // namespace tsy::test
