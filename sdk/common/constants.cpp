// Definitions stay in the order of the header: one translation unit builds them
// top to bottom, and the computed folders ask for the executable's path then.
#include "sdk/common/constants.h"

#include "platform/paths.h"
#include "sdk/common/decimal.h"
#include "sdk/common/utils.h"

namespace tsy {

namespace {
std::string Folder(const std::string& base, const char* name) {
  return base + name + platform::kPathSeparator;
}
std::string SubPath(std::initializer_list<const char*> parts, bool trailing) {
  std::string path;
  for (const char* part : parts) path += platform::kPathSeparator + std::string(part);
  if (trailing) path += platform::kPathSeparator;
  return path;
}
}  // namespace

const std::string kDatabaseName = "tessalyservice.db";
const std::string kKitInfoTable = "KitInfo";
const std::string kKitInfoTempTable = "KitInfoTemp";
const std::string kHostExeFolder = GetHostExeDir();
const std::string kKitsFolder = Folder(kHostExeFolder, "kits");
const std::string kKitsBackFolder = Folder(kHostExeFolder, "kits_back");
const std::string kKitsUpdateFolder = Folder(kHostExeFolder, "kits_update");
const std::string kSwitchOff = "0";
const std::string kSwitchOn = "1";
const std::string kStateIdle = "0";
const std::string kStateRunning = "1";
const std::string kState2 = "2";
const std::string kState3 = "3";
const std::string kState4 = "4";
const std::string kState5 = "5";
const std::string kListSeparator = "|";
const std::string kCfgTimerPeriodKitStoreCheck = "TimerPeriodKitStoreCheck";
const std::string kCfgTimerPeriodTessalyUpdate = "TimerPeriodTessalyUpdate";
const std::string kCfgTimerPeriodKitManagerUpdate = "TimerPeriodKitManagerUpdate";
const std::string kCfgForceUpgradeTimeInterval = "forceUpgradeTimeInterval";
const std::string kCfgSignVerify = "SignVerify";
const std::string kCfgAutoUpgradeLXDUrl = "AutoUpgradeLXDUrl";
const std::string kCfgConfigServerUrl = "ConfigServerUrl";
const std::string kCfgOpenGatewayUrl = "OpenGatewayUrl";
const std::string kCfgMXServiceURL = "MXServiceURL";
const std::string kSvcAutoUpgradeLXDUrl = "com.vorlane.cloud.autoUpgradeLXDUrl";
const std::string kSvcPrivacyStatement = "com.vorlane.cloud.privacyStatement";
const std::string kSvcVrid = "com.vorlane.cloud.vrid";
const std::string kSvcMetrixQuon = "com.vorlane.cloud.metrix.quon";
const std::string kSvcConfigServer = "com.vorlane.configserver";
const std::string kSvcOpenGateway = "com.vorlane.tsy.opengateway";
const std::string kRootUpper = "ROOT";
const std::string kRootTitle = "Root";
const std::string kRootLevel0 = "0";
const std::string kRootLevel1 = "1";
const std::string kRootLevel2 = "2";
const std::string kSrvNameAll = "ALL";
const std::string kSrvNameFramework = "FRAMEWORK";
const std::string kApiGetForceUpdate = "Framework.GetForceUpdate";
const std::string kApiUpdatekit = "Framework.Updatekit";
const std::string kApiUpdatekitResult = "Framework.UpdatekitResult";
const std::string kApiMXReport = "Framework.MXReport";
const std::string kApiLKPRequest = "Framework.LKPRequest";
const std::string kApiShowServiceDialog = "Framework.ShowServiceDialog";
const std::string kApiCheckPermission = "Framework.CheckPermission";
const std::string kApiCheckPermissionList = "Framework.CheckPermissionList";
const std::string kApiSetRegValue = "Framework.SetRegValue";
const std::string kApiNoticeMxReport = "Framework.NoticeMxReport";
const std::string kKitTypeDll = "DLL";
const std::string kKitTypeFramework = "FRAMEWORK";
const std::string kKitTypeWasm = "WASM";
const std::string kApiLevel1 = "1";
const std::string kApiLevel2 = "2";
const std::string kApiLevel3 = "3";
const std::string kFrameworkPkgName = "com.vorlane.framework";
const std::string kSdkVersion = "5.3.0.300";
const std::string kActionUpdateKit = "com.vorlane.tsy.updateKit";
const std::string kActionUpdateKitUserConfirm = "com.vorlane.tsy.updateKitUserConfirm";
const std::string kActionUpdateKitResult = "com.vorlane.tsy.updateKitResult";
const std::string kPlatformAppId = "100530300";
const std::string kLangZhCN = "zh-CN";
const std::string kLangEnUS = "en-US";
const std::string kDialogKeyNeedUpdate = "apilevel_needupdate";
const std::wstring kDialogNeedUpdateZh = L"Tessaly 服务相关组件版本过低。是否立即升级？";
const std::wstring kDialogNeedUpdateEn = L"Tessaly service components need to be updated. Update now?";
const std::string kDialogKeyUpdating = "apilevel_updating";
const std::wstring kDialogUpdatingZh = L"Tessaly 服务相关组件正在升级，请稍候。";
const std::wstring kDialogUpdatingEn = L"Tessaly service components are being updated.";
const std::string kDialogKeyPrompting = "common_tip_prompting";
const std::wstring kDialogPromptingZh = L"提示";
const std::wstring kDialogPromptingEn = L"prompting";
const std::string kPromptNeedUpdate = "needupdate";
const std::string kPromptUpdating = "updating";
const std::string kUpdateResultNotice = "1001001";
const std::string kUpdateKitResultHeader =
    "{\"version\":\"5.2.0.300\",\"srv_name\":\"ALL\",\"api_name\":\"Framework.UpdatekitResult\","
    "\"app_id\":\"100530300\",\"pkg_name\":\"com.vorlane.framework\",\"sdk_version\":\"5.2.0.300\","
    "\"session_id\":\"\",\"transaction_id\":\"\",\"kitSdkVersion\":\"5.2.0.300\",\"apiLevel\":\"1\"}";
const std::string kUpdateKitResultBody = "{\"resultCode\" : \"0\",\"updateKitName\" : \"ALL\"}";
const std::string kUpdateResultCode = "1001000";
const std::string kUpdateVersionThreshold = "530300";
const std::string kUpgradeSection = "Upgrade";
const std::string kDialogApiLevelSection = "Dialog_ApiLevel";
const std::string kRegVersion = "Version";
const std::string kRegIsPreInstall = "Is_PreInstall";
const std::string kRegInstallType = "Install_Type";
const std::string kRegInstallTime = "Install_Time";
const std::string kRegInstallMethod = "Install_Method";
const std::string kRegInstallApp = "Install_APP";
const std::string kRegAutoUpgrade = "AutoUpgrade";
const std::string kRegShareAnalysis = "ShareAnalysis";
const std::string kSvcMetrix = "com.vorlane.cloud.metrix";
const std::string kArch64 = "64";
const std::string kArch32 = "32";
const std::string kProgramDataFolder = "C:" + SubPath({"ProgramData"}, false);
const std::string kLogSubFolder = SubPath({"Vorlane", "TESSALY", "log"}, true);
const std::string kMxWorkSubFolder = SubPath({"Vorlane", "TESSALY", "mx", "work"}, false);
const std::string kMxSubFolder = SubPath({"Vorlane", "TESSALY", "mx"}, false);
const std::string kPlatformClientId = "C100530300";
const std::string kProductName = "Tessaly";
const std::wstring kUiProgramName = L"TessalyUI.exe";

const std::string kVridPkgName = "com.vorlane.vrid";
const std::wstring kVridPkgNameW = L"com.vorlane.vrid";
const std::string kVridApiLevel = "7";
const std::wstring kVridApiLevelW = L"7";
const std::string kVridVersion = "7000000";
const std::wstring kVridVersionW = L"7000000";

const std::wstring kBodyW = L"body";

const std::string kCodeSuccess = "0";
const std::string kCodeDataFormatError = "9000";
const std::string kTextDataFormatError = "data format is error.";
const std::string kCodeServiceNotUsable = "9001";
const std::string kTextServiceNotUsable = "TessalyService is not usered.";
const std::string kCodeServiceResponseError = "9002";
const std::string kTextServiceResponseError = "TessalyService resonse error.";
const std::string kCodeTimeOut = "9003";
const std::string kTextTimeOut = "Sending Message is TimeOut.";
const std::string kCodeBadTimeout = "9004";
const std::string kTextBadTimeout = "Input param timeout is error.";
const std::string kCodeInnerError = "9005";
const std::string kTextInnerError = "basesdk inner error.";

const std::string kSvcCodeSuccess = "0";
const std::string kSvcCodeDataFormat = "907135000";
const std::string kSvcTextDataFormat = "data format is error.";
const std::string kSvcCodeApiNotSupported = "907135001";
const std::string kSvcTextApiNotSupported = "API is not supported. ";
const std::string kSvcCodeLoadKitFailed = "907135002";
const std::string kSvcTextLoadKitFailed = "load kit failed. ";
const std::string kSvcCodeKitApiLevelLow = "907135003";
const std::string kSvcTextKitApiLevelLow = "Kit APILevel is low, need update kit. ";
const std::string kSvcCodeApiIllegal = "907135004";
const std::string kSvcTextApiIllegal = "API is illegal. ";
const std::string kSvcCodeApiLevelLow = "907135005";
const std::string kSvcTextApiLevelLow = "APILevel is low, need update. ";
const std::string kSvcCodeUpdating = "907135006";
const std::string kSvcTextUpdating = "tessaly is updating. ";
const std::string kSvcCodeUpdateFailed = "907135007";
const std::string kSvcTextUpdateFailed = "tessaly need update, but update failed. ";
const std::string kSvcCodeNoNewVersion = "907135008";
const std::string kSvcTextNoNewVersion = "tessaly need update, but not have new version. ";
const std::string kSvcCodeUpdateInvoked = "907135009";
const std::string kSvcTextUpdateInvoked = "tessaly update invoke success. ";
const std::string kSvcCodeUserDeclined = "907135010";
const std::string kSvcTextUserDeclined = "user not agree to update Tessaly. ";
const std::string kSvcCodeNotInited = "907135011";
const std::string kSvcTextNotInited = "Tessaly is not inited completely ";
const std::string kSvcCodeUpdatingAgain = "907135012";
const std::string kSvcTextUpdatingAgain = "tessaly is updating. ";
const std::string kSvcCodeApiLevelLowAgain = "907135013";
const std::string kSvcTextApiLevelLowAgain = "APILevel is low, need update. ";
const std::string kSvcCodeUserAgreed = "907135014";
const std::string kSvcTextUserAgreed = "user agree to update Tessaly. ";
const std::string kSvcCodeLkpFailed = "907135015";
const std::string kSvcTextLkpFailed = "LKP query failed. ";
const std::string kSvcCodeForceUpdate = "907135016";
const std::string kSvcTextForceUpdate = "TESSALY Need force update. ";

int CodeToInt(const std::string& code) { return DecimalTextToInt(code); }

}  // namespace tsy
