// A program linked with tessaly_base, and an identity file beside the library.
#include <gtest/gtest.h>

#include <filesystem>

#include "service/app_info_test_support.h"
#include "tessaly/identity.h"

namespace tsy {
namespace {

TEST(IdentityExports, IdsComeFromTheFileBesideTheLibrary) {
  std::filesystem::path library = test::DynLib::PathOf(reinterpret_cast<void*>(&GetAppId));
  ASSERT_FALSE(library.empty());
  // The build lays the test programs' identity file beside the library.
  ASSERT_TRUE(std::filesystem::exists(library.parent_path() / "TessalyConfig.json"));
  char buffer[32] = {};
  EXPECT_EQ(GetAppId(buffer, sizeof(buffer)), 0);
  EXPECT_STREQ(buffer, "APP-ID-1");
  EXPECT_EQ(GetClientId(buffer, sizeof(buffer)), 0);
  EXPECT_STREQ(buffer, "CLIENT-ID-1");
}

}  // namespace
}  // namespace tsy
