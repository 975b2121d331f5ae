#include <gtest/gtest.h>

#include "platform/paths.h"
#include "sdk/common/constants.h"

namespace tsy {
namespace {

TEST(Codes, EachConvertsToItsNumber) {
  struct Case { const std::string& code; int number; };
  const Case cases[] = {
      {kCodeSuccess, 0}, {kCodeDataFormatError, 9000}, {kCodeServiceNotUsable, 9001},
      {kCodeServiceResponseError, 9002}, {kCodeTimeOut, 9003}, {kCodeBadTimeout, 9004},
      {kCodeInnerError, 9005}, {kSvcCodeDataFormat, 907135000}, {kSvcCodeUpdateFailed, 907135007},
      {kSvcCodeUserDeclined, 907135010}, {kSvcCodeForceUpdate, 907135016}};
  for (const Case& c : cases) EXPECT_EQ(CodeToInt(c.code), c.number) << c.code;
  EXPECT_EQ(CodeToInt(""), 0);
  EXPECT_EQ(CodeToInt("12ab"), 12);
  EXPECT_EQ(CodeToInt(" -7"), -7);
  EXPECT_EQ(CodeToInt("99999999999"), 2147483647);  // saturates
}

TEST(Codes, TextsKeepTheirExactSpelling) {
  EXPECT_EQ(kTextDataFormatError, "data format is error.");
  EXPECT_EQ(kTextServiceNotUsable, "TessalyService is not usered.");
  EXPECT_EQ(kTextServiceResponseError, "TessalyService resonse error.");
  EXPECT_EQ(kSvcTextApiNotSupported, "API is not supported. ");
  EXPECT_EQ(kSvcTextNotInited, "Tessaly is not inited completely ");
  EXPECT_EQ(kSvcTextDataFormat, kTextDataFormatError);
  EXPECT_EQ(kSvcTextUpdatingAgain, kSvcTextUpdating);
  EXPECT_EQ(kSvcTextApiLevelLowAgain, kSvcTextApiLevelLow);
  EXPECT_EQ(kUpdateKitResultBody, "{\"resultCode\" : \"0\",\"updateKitName\" : \"ALL\"}");
}

TEST(Constants, ComputedFoldersHangOffTheExecutableFolder) {
  const std::string sep(1, platform::kPathSeparator);
  EXPECT_EQ(kKitsFolder, kHostExeFolder + "kits" + sep);
  EXPECT_EQ(kKitsBackFolder, kHostExeFolder + "kits_back" + sep);
  EXPECT_EQ(kKitsUpdateFolder, kHostExeFolder + "kits_update" + sep);
  EXPECT_EQ(kLogSubFolder, sep + "Vorlane" + sep + "TESSALY" + sep + "log" + sep);
}

TEST(Constants, ChineseDialogTextsUseFullWidthMarks) {
  EXPECT_NE(kDialogNeedUpdateZh.find(L'\u3002'), std::wstring::npos);
  EXPECT_NE(kDialogNeedUpdateZh.find(L'\uFF1F'), std::wstring::npos);
  EXPECT_NE(kDialogUpdatingZh.find(L'\uFF0C'), std::wstring::npos);
  EXPECT_EQ(kDialogUpdatingZh.substr(0, 8), L"Tessaly ");
  EXPECT_EQ(kDialogPromptingZh, L"\u63D0\u793A");
  EXPECT_EQ(kBodyW, L"body");
}

}  // namespace
}  // namespace tsy
