// Windows only: the access lists of the log sub-folders, and the account look-up
// that names their trustees in the system's language.
#pragma once

#include <string>

#include "platform/win_headers.h"

namespace tsy::logging {

extern const std::wstring kSidAdministrators;  // S-1-5-32-544
extern const std::wstring kSidLocalSystem;     // S-1-5-18
extern const std::wstring kSidUsers;           // S-1-5-32-545

// LocalSystem and Administrators with full control, inherited by files and folders.
// The caller sets *acl to null first and frees it with LocalFree afterwards.
bool BuildAdminDirDacl(PACL* acl);
// Users with read, write and the object-specific rights, then Administrators and
// LocalSystem with full control.
bool BuildUserDirDacl(PACL* acl);

// The decision of IsTrustedAdminFolder on a folder's descriptor: whether an
// elevated process may log into it. `processUser` may be null.
bool IsTrustedAdminDescriptor(PSECURITY_DESCRIPTOR sd, PSID processUser);

// The bare account name of a SID given as text, into a buffer of `capacity` chars.
bool GetAccountNameFromSid(const std::wstring& sid, wchar_t* name, DWORD capacity);

}  // namespace tsy::logging
