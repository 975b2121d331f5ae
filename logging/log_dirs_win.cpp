// Win32 implementations of the access-listed log folders.
#include "logging/log_dirs.h"
#include "logging/log_dirs_acl.h"
#include "platform/scoped_handle.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace tsy::logging {

const std::wstring kSidAdministrators = L"S-1-5-32-544";
const std::wstring kSidLocalSystem = L"S-1-5-18";
const std::wstring kSidUsers = L"S-1-5-32-545";

namespace {

constexpr DWORD kNameChars = 2048;
constexpr DWORD kInheritToAll = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;  // 3

struct AceSpec {
  const std::wstring* sid;
  DWORD mask;
};

// Each name buffer lives until the list is built, since the entries point into it.
bool BuildDacl(const std::vector<AceSpec>& specs, PACL* acl) {
  std::vector<EXPLICIT_ACCESSW> entries(specs.size());
  std::vector<std::vector<wchar_t>> names(specs.size(), std::vector<wchar_t>(kNameChars, L'\0'));
  for (size_t i = 0; i < specs.size(); ++i) {
    ZeroMemory(&entries[i], sizeof(entries[i]));
    if (!GetAccountNameFromSid(*specs[i].sid, names[i].data(), kNameChars)) return false;
    ::BuildExplicitAccessWithNameW(&entries[i], names[i].data(), specs[i].mask, GRANT_ACCESS, kInheritToAll);
  }
  return ::SetEntriesInAclW(static_cast<ULONG>(entries.size()), entries.data(), nullptr, acl) == ERROR_SUCCESS;
}

}  // namespace

bool GetAccountNameFromSid(const std::wstring& sid, wchar_t* name, DWORD capacity) {
  platform::ScopedLocal<PSID> converted;
  if (!::ConvertStringSidToSidW(sid.c_str(), converted.put())) return false;
  std::vector<wchar_t> domain(kNameChars, L'\0');
  DWORD nameCount = capacity;
  DWORD domainCount = kNameChars;
  SID_NAME_USE use;
  return ::LookupAccountSidW(nullptr, converted.get(), name, &nameCount, domain.data(), &domainCount, &use) != 0;
}

bool BuildAdminDirDacl(PACL* acl) {
  return BuildDacl({{&kSidLocalSystem, GENERIC_ALL}, {&kSidAdministrators, GENERIC_ALL}}, acl);
}

bool BuildUserDirDacl(PACL* acl) {
  return BuildDacl({{&kSidUsers, GENERIC_READ | GENERIC_WRITE | SPECIFIC_RIGHTS_ALL},
                    {&kSidAdministrators, GENERIC_ALL},
                    {&kSidLocalSystem, GENERIC_ALL}},
                   acl);
}

bool CreateDirectoryWithDacl(const std::string& path, int userFolder) {
  if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  platform::ScopedLocal<PACL> acl;
  bool built = userFolder ? BuildUserDirDacl(acl.put()) : BuildAdminDirDacl(acl.put());
  if (!built || !acl) return false;
  SECURITY_DESCRIPTOR sd;
  if (!::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION)) return false;
  if (!::SetSecurityDescriptorDacl(&sd, TRUE, acl.get(), FALSE)) return false;
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), &sd, FALSE};
  return ::CreateDirectoryA(path.c_str(), &sa) == 1;
}

namespace {

bool IsAdministrativeSid(PSID sid) {
  return ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(sid, WinLocalSystemSid);
}

// An elevated process that created the folder may own it under its own user.
bool IsTrustedSid(PSID sid, PSID processUser) {
  return IsAdministrativeSid(sid) || (processUser && ::EqualSid(sid, processUser));
}

// The TokenUser record of this process; empty when it cannot be read.
std::vector<unsigned char> ProcessUserRecord() {
  platform::ScopedKernelHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> record(size);
  if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, record.data(), size, &size)) return {};
  return record;
}

constexpr DWORD kWriteRights = GENERIC_ALL | GENERIC_WRITE | WRITE_DAC | WRITE_OWNER | DELETE | FILE_WRITE_DATA |
                               FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES;

}  // namespace

bool IsTrustedAdminDescriptor(PSECURITY_DESCRIPTOR sd, PSID processUser) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!::GetSecurityDescriptorOwner(sd, &owner, &defaulted) || !owner || !IsTrustedSid(owner, processUser))
    return false;
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted)) return false;
  if (!present || !dacl) return false;  // no list grants everyone everything
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(dacl, i, &ace)) return false;
    auto* header = static_cast<ACE_HEADER*>(ace);
    // The folder is made without a protected list, so what its parents pass on
    // (on a stock system, Users' right to create files) is part of it; only the
    // owner and the entries set on the folder itself tell who made it what.
    if (header->AceFlags & INHERITED_ACE) continue;
    switch (header->AceType) {
      case ACCESS_ALLOWED_ACE_TYPE: {
        // Inherit-only entries too: they would give the log files made inside.
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if ((allowed->Mask & kWriteRights) && !IsTrustedSid(&allowed->SidStart, processUser)) return false;
        break;
      }
      case ACCESS_DENIED_ACE_TYPE:
      case ACCESS_DENIED_OBJECT_ACE_TYPE:
      case ACCESS_DENIED_CALLBACK_ACE_TYPE:
      case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
        break;
      default:
        return false;  // a grant in a form not read here
    }
  }
  return true;
}

bool IsTrustedAdminFolder(const std::string& path) {
  // Opened itself, not what a link or junction there points to; the attributes
  // and the descriptor both come from this one handle.
  platform::ScopedFileHandle folder(::CreateFileA(
      path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(folder.get(), &info)) return false;
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  platform::ScopedLocal<PSECURITY_DESCRIPTOR> sd;
  if (::GetSecurityInfo(folder.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        nullptr, nullptr, nullptr, nullptr, sd.put()) != ERROR_SUCCESS)
    return false;
  std::vector<unsigned char> user = ProcessUserRecord();
  return IsTrustedAdminDescriptor(sd.get(), user.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
}

}  // namespace tsy::logging
