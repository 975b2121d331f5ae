// The constants the SDK client core shares: codes and the text that goes with
// each, the values of the library's own request headers, broadcast actions, the
// update threshold, prompt kinds, dialog keys, and the platform vocabulary the
// service and the installer read (kept here so every module spells it alike).
//
// All are built at load, in the order of this header, and never change, so any
// thread may read any of them without a lock.
#pragma once

#include <string>

namespace tsy {

// ---- main group --------------------------------------------------------------
extern const std::string kDatabaseName;           // "tessalyservice.db"
extern const std::string kKitInfoTable;           // "KitInfo"
extern const std::string kKitInfoTempTable;       // "KitInfoTemp"
// Built from GetHostExeDir() at load; each ends with the path separator.
extern const std::string kHostExeFolder;
extern const std::string kKitsFolder;
extern const std::string kKitsBackFolder;
extern const std::string kKitsUpdateFolder;
extern const std::string kSwitchOff;              // "0"
extern const std::string kSwitchOn;               // "1"
extern const std::string kStateIdle;              // "0"
extern const std::string kStateRunning;           // "1"
extern const std::string kState2;                 // "2"
extern const std::string kState3;                 // "3"
extern const std::string kState4;                 // "4"
extern const std::string kState5;                 // "5"
extern const std::string kListSeparator;          // "|"
extern const std::string kCfgTimerPeriodKitStoreCheck;
extern const std::string kCfgTimerPeriodTessalyUpdate;
extern const std::string kCfgTimerPeriodKitManagerUpdate;
extern const std::string kCfgForceUpgradeTimeInterval;
extern const std::string kCfgSignVerify;
extern const std::string kCfgAutoUpgradeLXDUrl;
extern const std::string kCfgConfigServerUrl;
extern const std::string kCfgOpenGatewayUrl;
extern const std::string kCfgMXServiceURL;
extern const std::string kSvcAutoUpgradeLXDUrl;
extern const std::string kSvcPrivacyStatement;
extern const std::string kSvcVrid;
extern const std::string kSvcMetrixQuon;
extern const std::string kSvcConfigServer;
extern const std::string kSvcOpenGateway;
extern const std::string kRootUpper;              // "ROOT"
extern const std::string kRootTitle;              // "Root"
extern const std::string kRootLevel0;             // "0"
extern const std::string kRootLevel1;             // "1"
extern const std::string kRootLevel2;             // "2"
extern const std::string kSrvNameAll;             // "ALL"
extern const std::string kSrvNameFramework;       // "FRAMEWORK": srv_name of the library's own requests
extern const std::string kApiGetForceUpdate;
extern const std::string kApiUpdatekit;
extern const std::string kApiUpdatekitResult;
extern const std::string kApiMXReport;
extern const std::string kApiLKPRequest;
extern const std::string kApiShowServiceDialog;
extern const std::string kApiCheckPermission;
extern const std::string kApiCheckPermissionList;
extern const std::string kApiSetRegValue;
extern const std::string kApiNoticeMxReport;
extern const std::string kKitTypeDll;             // "DLL"
extern const std::string kKitTypeFramework;       // "FRAMEWORK"
extern const std::string kKitTypeWasm;            // "WASM"
extern const std::string kApiLevel1;              // "1": apiLevel of the library's own requests
extern const std::string kApiLevel2;              // "2"
extern const std::string kApiLevel3;              // "3"
extern const std::string kFrameworkPkgName;       // "com.vorlane.framework"
extern const std::string kSdkVersion;             // "5.3.0.300": version and sdk_version
extern const std::string kActionUpdateKit;
extern const std::string kActionUpdateKitUserConfirm;
extern const std::string kActionUpdateKitResult;
extern const std::string kPlatformAppId;
extern const std::string kLangZhCN;               // "zh-CN"
extern const std::string kLangEnUS;               // "en-US"
extern const std::string kDialogKeyNeedUpdate;    // "apilevel_needupdate"
extern const std::wstring kDialogNeedUpdateZh;
extern const std::wstring kDialogNeedUpdateEn;
extern const std::string kDialogKeyUpdating;      // "apilevel_updating"
extern const std::wstring kDialogUpdatingZh;
extern const std::wstring kDialogUpdatingEn;
extern const std::string kDialogKeyPrompting;     // "common_tip_prompting"
extern const std::wstring kDialogPromptingZh;
extern const std::wstring kDialogPromptingEn;
extern const std::string kPromptNeedUpdate;       // "needupdate"
extern const std::string kPromptUpdating;         // "updating"
extern const std::string kUpdateResultNotice;     // "1001001"
extern const std::string kUpdateKitResultHeader;  // a whole "Framework.UpdatekitResult" header
extern const std::string kUpdateKitResultBody;
extern const std::string kUpdateResultCode;       // "1001000"
extern const std::string kUpdateVersionThreshold; // "530300", compared without dots
extern const std::string kUpgradeSection;         // "Upgrade"
extern const std::string kDialogApiLevelSection;  // "Dialog_ApiLevel"
extern const std::string kRegVersion;             // "Version"
extern const std::string kRegIsPreInstall;
extern const std::string kRegInstallType;
extern const std::string kRegInstallTime;
extern const std::string kRegInstallMethod;
extern const std::string kRegInstallApp;
extern const std::string kRegAutoUpgrade;
extern const std::string kRegShareAnalysis;
extern const std::string kSvcMetrix;
extern const std::string kArch64;                 // "64"
extern const std::string kArch32;                 // "32"
extern const std::string kProgramDataFolder;
extern const std::string kLogSubFolder;
extern const std::string kMxWorkSubFolder;
extern const std::string kMxSubFolder;
extern const std::string kPlatformClientId;
extern const std::string kProductName;            // "Tessaly"
extern const std::wstring kUiProgramName;         // L"TessalyUI.exe"

// ---- identifier group --------------------------------------------------------
extern const std::string kVridPkgName;            // "com.vorlane.vrid"
extern const std::wstring kVridPkgNameW;
extern const std::string kVridApiLevel;           // "7"
extern const std::wstring kVridApiLevelW;
extern const std::string kVridVersion;            // "7000000"
extern const std::wstring kVridVersionW;

extern const std::wstring kBodyW;                 // L"body"

// ---- code group: local result codes, each followed by its text ---------------
extern const std::string kCodeSuccess;            // "0"
extern const std::string kCodeDataFormatError;    // "9000"
extern const std::string kTextDataFormatError;
extern const std::string kCodeServiceNotUsable;   // "9001"
extern const std::string kTextServiceNotUsable;
extern const std::string kCodeServiceResponseError;  // "9002"
extern const std::string kTextServiceResponseError;
extern const std::string kCodeTimeOut;            // "9003"
extern const std::string kTextTimeOut;
extern const std::string kCodeBadTimeout;         // "9004"
extern const std::string kTextBadTimeout;
extern const std::string kCodeInnerError;         // "9005"
extern const std::string kTextInnerError;

// ---- code group: the service's error codes, each followed by its text -------
extern const std::string kSvcCodeSuccess;         // "0"
extern const std::string kSvcCodeDataFormat;      // "907135000"
extern const std::string kSvcTextDataFormat;
extern const std::string kSvcCodeApiNotSupported; // "907135001"
extern const std::string kSvcTextApiNotSupported;
extern const std::string kSvcCodeLoadKitFailed;   // "907135002"
extern const std::string kSvcTextLoadKitFailed;
extern const std::string kSvcCodeKitApiLevelLow;  // "907135003"
extern const std::string kSvcTextKitApiLevelLow;
extern const std::string kSvcCodeApiIllegal;      // "907135004"
extern const std::string kSvcTextApiIllegal;
extern const std::string kSvcCodeApiLevelLow;     // "907135005"
extern const std::string kSvcTextApiLevelLow;
extern const std::string kSvcCodeUpdating;        // "907135006"
extern const std::string kSvcTextUpdating;
extern const std::string kSvcCodeUpdateFailed;    // "907135007"
extern const std::string kSvcTextUpdateFailed;
extern const std::string kSvcCodeNoNewVersion;    // "907135008"
extern const std::string kSvcTextNoNewVersion;
extern const std::string kSvcCodeUpdateInvoked;   // "907135009"
extern const std::string kSvcTextUpdateInvoked;
extern const std::string kSvcCodeUserDeclined;    // "907135010"
extern const std::string kSvcTextUserDeclined;
extern const std::string kSvcCodeNotInited;       // "907135011"
extern const std::string kSvcTextNotInited;
extern const std::string kSvcCodeUpdatingAgain;   // "907135012"
extern const std::string kSvcTextUpdatingAgain;
extern const std::string kSvcCodeApiLevelLowAgain;  // "907135013"
extern const std::string kSvcTextApiLevelLowAgain;
extern const std::string kSvcCodeUserAgreed;      // "907135014"
extern const std::string kSvcTextUserAgreed;
extern const std::string kSvcCodeLkpFailed;       // "907135015"
extern const std::string kSvcTextLkpFailed;
extern const std::string kSvcCodeForceUpdate;     // "907135016"
extern const std::string kSvcTextForceUpdate;

// The number of a code text as the C runtime's decimal conversion reads it:
// leading blanks and one sign, then digits up to the first other character; 0
// when there are none. Out-of-range values saturate instead of being undefined.
int CodeToInt(const std::string& code);

}  // namespace tsy
