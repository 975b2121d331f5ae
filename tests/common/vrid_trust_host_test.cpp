// The host registry stand-in trusts only what an administrator could have written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sdk/common/utils.h"
#include "support/vrid_value.h"

namespace tsy {
namespace {

TEST(VridTrust, RefusesValuesOthersCouldHaveWritten) {
  test::VridValues values;
  ASSERT_TRUE(values.Write("Version", "6.2.0.300"));
  std::string out;
  ReadVridRegValue("Version", out);
  ASSERT_EQ(out, "6.2.0.300");

  ASSERT_EQ(::chmod(values.HostFile("Version").c_str(), 0664), 0);
  out = "unchanged";
  ReadVridRegValue("Version", out);
  EXPECT_EQ(out, "unchanged") << "group-writable value";

  ASSERT_EQ(::chmod(values.HostFile("Version").c_str(), 0644), 0);
  std::string key = values.HostFile("");
  ASSERT_EQ(::chmod(key.c_str(), 0777), 0);
  ReadVridRegValue("Version", out);
  EXPECT_EQ(out, "unchanged") << "world-writable key";
  ASSERT_EQ(::chmod(key.c_str(), 0755), 0);

  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(values.HostFile("Version").c_str(), 65534, 65534), 0);
    ReadVridRegValue("Version", out);
    EXPECT_EQ(out, "unchanged") << "value owned by another user";
  }
}

TEST(VridTrust, ValueNamesCannotLeaveTheKey) {
  test::VridValues values;
  ASSERT_TRUE(values.Write("Version", "1"));
  std::string out = "unchanged";
  for (const char* name : {"", ".", "..", "../VRID/Version", "x/../Version"}) {
    ReadVridRegValue(name, out);
    EXPECT_EQ(out, "unchanged") << name;
  }
}

}  // namespace
}  // namespace tsy
