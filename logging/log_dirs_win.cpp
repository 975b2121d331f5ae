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

// The elevated process's own user is an administrator too; an elevated process
// that created the folder may own it under that name.
bool IsCurrentUser(PSID sid) {
  platform::ScopedKernelHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return false;
  return ::EqualSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, sid) != 0;
}

constexpr DWORD kWriteRights = GENERIC_ALL | GENERIC_WRITE | WRITE_DAC | WRITE_OWNER | DELETE | FILE_WRITE_DATA |
                               FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES;

}  // namespace

bool IsTrustedAdminFolder(const std::string& path) {
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  platform::ScopedLocal<PSECURITY_DESCRIPTOR> sd;
  if (::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, sd.put()) != ERROR_SUCCESS)
    return false;
  if (!owner || !(IsAdministrativeSid(owner) || IsCurrentUser(owner))) return false;
  if (!dacl) return false;  // a null list grants everyone everything
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(dacl, i, &ace)) return false;
    auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    PSID sid = &allowed->SidStart;
    if ((allowed->Mask & kWriteRights) && !IsAdministrativeSid(sid) && !IsCurrentUser(sid)) return false;
  }
  return true;
}

}  // namespace tsy::logging
