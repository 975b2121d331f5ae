// The access lists of the log sub-folders, walked entry by entry. Wine keeps no
// explicit list on a folder, so the built list is what is checked.
#include <gtest/gtest.h>

#include "logging/log_dirs.h"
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

// The decision on descriptors as Windows builds them ("ID": inherited from above).
// The stock "admin" folder: our explicit list, and what the common
// application-data folder passes on, Users' right to create files included.
constexpr wchar_t kStockEntries[] =
    L"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIIOID;GA;;;CO)"
    L"(A;OICIID;0x1200a9;;;BU)(A;CIID;0x116;;;BU)";
constexpr wchar_t kUser[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";
constexpr wchar_t kOtherUser[] = L"S-1-5-21-1004336348-1177238915-682003330-1002";

TEST(AdminFolderTrust, DecisionOnTheFoldersDescriptor) {
  const std::wstring stock = kStockEntries;
  struct Case {
    std::wstring sddl;
    bool trusted;
  } cases[] = {
      {L"O:BA" + stock, true},
      {L"O:SY" + stock, true},
      {L"O:" + std::wstring(kUser) + stock, true},  // the elevated process's own user
      {L"O:BA" + stock + L"(D;OICI;FA;;;BU)", true},  // a denial takes nothing away
      {L"O:BA" + stock + L"(A;OICIID;FA;;;WD)", true},  // passed on from above
      {L"O:" + std::wstring(kOtherUser) + stock, false},
      {L"O:BU" + stock, false},
      {stock, false},  // no owner
      {L"O:BA" + stock + L"(A;CI;0x116;;;BU)", false},
      {L"O:BA" + stock + L"(A;OICI;FA;;;WD)", false},
      {L"O:BA" + stock + L"(A;;0x4;;;AU)", false},
      {L"O:BA" + stock + L"(A;OICIIO;GW;;;BU)", false},  // every file made inside would be theirs to write
      {L"O:BA" + stock + L"(A;OICI;GA;;;" + kOtherUser + L")", false},
  };
  ScopedLocal<PSID> user;
  ASSERT_TRUE(::ConvertStringSidToSidW(kUser, user.put()));
  for (const Case& c : cases) {
    ScopedLocal<PSECURITY_DESCRIPTOR> sd;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl.c_str(), SDDL_REVISION_1, sd.put(),
                                                                       nullptr))
        << std::string(c.sddl.begin(), c.sddl.end());
    EXPECT_EQ(IsTrustedAdminDescriptor(sd.get(), user.get()), c.trusted) << std::string(c.sddl.begin(), c.sddl.end());
  }

  // No list at all grants everyone everything.
  SECURITY_DESCRIPTOR open;
  ASSERT_TRUE(::InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(::SetSecurityDescriptorOwner(&open, user.get(), FALSE));
  ASSERT_TRUE(::SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
  EXPECT_FALSE(IsTrustedAdminDescriptor(&open, user.get()));
}

TEST(AdminFolderTrust, AFolderOfOurOwnIsTrustedALinkIsNot) {
  std::string root;
  ASSERT_TRUE(PrepareLogDirectories(root));
  EXPECT_TRUE(IsTrustedAdminFolder(root + "admin"));
  EXPECT_FALSE(IsTrustedAdminFolder(root + "no-such-folder"));

  const std::string link = root + "tsy-admin-link";
  ::RemoveDirectoryA(link.c_str());
  // Wine answers success and makes nothing.
  if (!::CreateSymbolicLinkA(link.c_str(), (root + "admin").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) ||
      ::GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "no directory links here";
  EXPECT_FALSE(IsTrustedAdminFolder(link));
  ::RemoveDirectoryA(link.c_str());
}

}  // namespace
