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
  std::filesystem::path config = library.parent_path() / "TessalyConfig.json";
  test::WriteFile(config.string(), "{\"app_id\":\"APP-ID-1\",\"client_id\":\"CLIENT-ID-1\"}");
  char buffer[32] = {};
  EXPECT_EQ(GetAppId(buffer, sizeof(buffer)), 0);
  EXPECT_STREQ(buffer, "APP-ID-1");
  EXPECT_EQ(GetClientId(buffer, sizeof(buffer)), 0);
  EXPECT_STREQ(buffer, "CLIENT-ID-1");
  std::filesystem::remove(config);
}

}  // namespace
}  // namespace tsy
