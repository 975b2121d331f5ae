// The access lists of the log sub-folders, walked entry by entry. Wine keeps no
// explicit list on a folder, so the built list is what is checked.
#include <gtest/gtest.h>

#include "logging/log_dirs_acl.h"
#include "platform/scoped_handle.h"

#include <sddl.h>

#include <vector>

using namespace tsy::logging;
using tsy::platform::ScopedLocal;

namespace {

struct Expected {
  const std::wstring* sid;
  DWORD mask;
};

void ExpectEntries(PACL acl, const std::vector<Expected>& expected) {
  ASSERT_NE(acl, nullptr);
  ASSERT_EQ(acl->AceCount, expected.size());
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(acl, i, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << i;
    EXPECT_EQ(allowed->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) << i;
    EXPECT_EQ(allowed->Mask, expected[i].mask) << i;
    ScopedLocal<PSID> sid;
    ASSERT_TRUE(::ConvertStringSidToSidW(expected[i].sid->c_str(), sid.put()));
    EXPECT_TRUE(::EqualSid(&allowed->SidStart, sid.get())) << i;
  }
}

TEST(LogDirAcl, AdminListNamesSystemThenAdministrators) {
  ScopedLocal<PACL> acl;
  ASSERT_TRUE(BuildAdminDirDacl(acl.put()));
  ExpectEntries(acl.get(), {{&kSidLocalSystem, GENERIC_ALL}, {&kSidAdministrators, GENERIC_ALL}});
}

TEST(LogDirAcl, UserListLetsUsersReadAndWrite) {
  ScopedLocal<PACL> acl;
  ASSERT_TRUE(BuildUserDirDacl(acl.put()));
  ExpectEntries(acl.get(), {{&kSidUsers, 0xC000FFFF}, {&kSidAdministrators, GENERIC_ALL}, {&kSidLocalSystem, GENERIC_ALL}});
}

TEST(LogDirAcl, AccountNamesOfWellKnownSids) {
  wchar_t name[2048] = {};
  EXPECT_TRUE(GetAccountNameFromSid(kSidAdministrators, name, 2048));
  EXPECT_GT(wcslen(name), 0u);
  EXPECT_FALSE(GetAccountNameFromSid(L"not a sid", name, 2048));
  wchar_t tiny[2] = {};
  EXPECT_FALSE(GetAccountNameFromSid(kSidAdministrators, tiny, 2));
}

}  // namespace
