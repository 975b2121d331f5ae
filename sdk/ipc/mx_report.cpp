// The analytics report. The report body is the caller's own text; nothing here
// reads or writes inside it. The vocabulary below is private to this file and
// unused by the library: it records the platform's event and parameter names
// next to the code that sends the reports.
#include "sdk/ipc/mx_report.h"

#include <memory>
#include <string>

#include "sdk/codec/json_codec.h"
#include "sdk/ipc/request_manager.h"

namespace tsy {

namespace {

// Parameter keys.
const std::string kParamHardwareVendor = "hardware_vendor";
const std::string kParamHardwareBrand = "hardware_brand";
const std::string kParamHardwareModel = "hardware_model";
const std::string kParamHardwareMemMaxsize = "hardware_mem_maxsize";
const std::string kParamHardwareHarddiskMaxsize = "hardware_harddisk_maxsize";
const std::string kParamHardwarePctype = "hardware_pctype";
const std::string kParamDeviceUniqueId = "device_unique_id";
const std::string kParamSoftwareOsVersion = "software_os_version";
const std::string kParamSoftwareOsLanuage = "software_os_lanuage";
const std::string kParamSoftwareOsNettype = "software_os_nettype";
const std::string kParamSoftwareOsScreenResolutionW = "software_os_screen_resolution_w";
const std::string kParamSoftwareOsScreenResolutionH = "software_os_screen_resolution_h";
const std::string kParamSoftwareOsScreenSize = "software_os_screen_size";
const std::string kParamTessalyVersion = "tessaly_version";
const std::string kParamTessalyContry = "tessaly_contry";
const std::string kParamTessalyAutoupdate = "tessaly_autoupdate";
const std::string kParamTessalyShareAnalysis = "tessaly_shareAnalysis";
const std::string kParamTessalyEnvironment = "tessaly_environment";
const std::string kParamTessalyInstallType = "tessaly_installType";
const std::string kParamTessalyIntallMethod = "tessaly_intallMethod";
const std::string kParamTessalyInstallTime = "tessaly_installTime";
const std::string kParamTessalyInstallResult = "tessaly_installResult";
const std::string kParamTessalyInstallAPP = "tessaly_installAPP";
const std::string kParamTessalyInstallOpercontent = "tessaly_install_opercontent";
const std::string kParamTessalyIsPreInstall = "tessaly_isPreInstall";
const std::string kParamTessalyUiName = "tessaly_ui_name";
const std::string kParamOpenTime = "open_time";
const std::string kParamCloseTime = "close_time";
const std::string kParamOperContent = "oper_Content";
const std::string kParamTessalyReportTime = "tessaly_reportTime";
const std::string kParamTessalyReportDate = "tessaly_reportDate";
const std::string kParamTessalyUninstallTime = "tessaly_uninstallTime";
const std::string kParamTessalyUninstallReason = "tessaly_uninstallReason";

// Event names.
const std::string kEventServiceInstall = "TSY_PC_SERVICE_INSTALL";
const std::string kEventServiceUninstall = "TSY_PC_SERVICE_UNINSTALL";
const std::string kEventServiceApiCalled = "TSY_PC_SERVICE_API_CALLED";
const std::string kEventBasesdkApiCalled = "TSY_PC_BASESDK_API_CALLED";
const std::string kEventServiceReportPerDay = "TSY_PC_SERVICE_REPORT_PER_DAY";
const std::string kEventServiceAppupdate = "TSY_PC_SERVICE_APPUPDATE";
const std::string kEventSdkKitApiCalled = "TSY_PC_SDK_KIT_API_CALLED";
const std::string kEventServiceInstallButton = "TSY_PC_SERVICE_INSTALL_BUTTON";
const std::string kEventServiceUiOpen = "TSY_PC_SERVICE_UI_OPEN";
const std::string kEventServiceUiClose = "TSY_PC_SERVICE_UI_CLOSE";
const std::string kEventServiceUiOperator = "TSY_PC_SERVICE_UI_OPERATOR";

// Values.
const std::string kValueInstallFresh = "0";
const std::string kValueInstallOver = "1";
const std::string kValueInstallRepair = "2";
const std::string kValueSwitchOff = "0";
const std::string kValueSwitchOn = "1";
const std::string kValueRequest = "req";
const std::string kValueResponse = "res";
const std::string kUiSettings = "TessalySettings";
const std::string kUiNotice = "TessalyNotice";
const std::string kUiBtnOpenSource = "btnOpenSource";
const std::string kUiBtnPrivacy = "btnPrivacy";
const std::string kUiUpgradeOnOff = "upgradeOnOff";
const std::string kUiMxOnOff = "mxOnOff";
const std::string kUiShareAnalyticsPrivacy = "shareAnalyticsPrivacy";
const std::string kUiBtnOk = "btnOk";
const std::string kDeviceDesktop = "Desktop";
const std::string kDeviceLaptop = "Laptop";
const std::string kResultSuccess = "sucess";
const std::string kResultFailed = "failed";
const std::string kMxRecordFile = "mx_record.txt";
const std::string kMxRecordTempFile = "mx_record_temp.txt";
const std::string kMxSource = "pcTessaly";

}  // namespace

MXReporter* MXReporter::GetInstance() {
  static MXReporter reporter;  // no data: nothing to build or tear down
  return &reporter;
}

void MXReporter::Report(const char* body) {
  std::string text;
  JsonCodec().ComposeMXReport(body, text);
  // Queued as a direct request: the dispatcher sends the text once, and the
  // request manager holds the reply object until its reply finishes it.
  auto request = std::make_unique<MXReportIPCCallBack>();
  request->prebuiltMessage = text;
  request->direct = true;
  RequestManager::GetInstance()->AddCallBack(std::move(request));
}

// The object lives until this returns: its retire waits for a running OnReply.
void MXReportIPCCallBack::OnReply(std::string& /*reply*/) {
  finished = true;
  RequestManager::GetInstance()->NotifyFinished(serial);
}

}  // namespace tsy
