#include "sdk/service/service_health.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string>

#include "platform/message_box.h"
#include "platform/sleep.h"
#include "sdk/common/utils.h"
#include "tessaly/logging.h"
#include "tessaly/service_health.h"

namespace tsy {

namespace {

constexpr uint32_t kStateStopped = 1;
constexpr uint32_t kStateRunning = 4;
constexpr uint32_t kStateCannotOpen = 8;

constexpr int kStatusRunning = 0;
constexpr int kStatusNotOpenable = 8;
constexpr int kStatusManagerFailed = 10;

constexpr uint32_t kFirstConfigBytes = 512;
constexpr int kMaxChecks = 4;
constexpr int kShowHidden = 0;  // SW_HIDE
constexpr intptr_t kLastShellError = 32;
constexpr uint32_t kStartCommandWaitMs = 35000;

constexpr const wchar_t* kRecoveryCaption = L"Tessaly Service";
constexpr const wchar_t* kQuestionText = L"Tessaly服务状态异常，请尝试恢复？";
constexpr const wchar_t* kSuccessText = L"Tessaly服务恢复正常！";
constexpr const wchar_t* kFailureText = L"Tessaly服务状态异常，恢复失败！";
constexpr unsigned kQuestionStyle = 0x24;  // MB_YESNO | MB_ICONQUESTION
constexpr unsigned kSuccessStyle = 0x40;   // MB_OK | MB_ICONINFORMATION
constexpr unsigned kFailureStyle = 0x25;   // MB_RETRYCANCEL | MB_ICONQUESTION
constexpr int kIdRetry = 4;
constexpr int kIdNo = 7;

// Default order: the pointer orders no other data, and a test sets it before the
// checks whose wait it replaces.
std::atomic<ServiceWaitFunction> g_wait{nullptr};

void WaitBetweenChecks(uint32_t ms) {
  ServiceWaitFunction wait = g_wait.load();
  if (wait)
    wait(ms);
  else
    platform::SleepMs(ms);
}

// The elevated "sc start". The launch returns before sc has run, so the next check
// waits for the command to end: else it sees the service still stopped and asks the
// user again at once. sc itself gives a service 30 s to reach its dispatcher.
bool LaunchStartCommand() {
  wchar_t parameters[kStartCommandChars] = {};
  FormatStartCommand(parameters);
  platform::LaunchedCommandHandle launched;
  if (platform::ShellExecuteCommand(L"runas", L"cmd", parameters, kShowHidden, launched) <= kLastShellError)
    return false;
  // One that outlasts the bound is left to the checks that follow.
  if (launched) platform::WaitForLaunchedCommand(*launched, kStartCommandWaitMs);
  return true;
}

int ShowRecoveryBox(const wchar_t* text, unsigned style) {
  return platform::ShowMessageBox(platform::ForegroundWindow(), text, kRecoveryCaption, style);
}

}  // namespace

void FormatStartCommand(wchar_t (&parameters)[kStartCommandChars]) {
  std::memset(parameters, 0, sizeof(parameters));
  std::swprintf(parameters, kStartCommandChars, L"/c \"sc start %ls\"", kTessalyServiceName);
}

ServiceInfo::ServiceInfo(const wchar_t* serviceName) : name{}, binaryPath{}, state(0) {
  if (serviceName) std::wcsncpy(name, serviceName, sizeof(name) / sizeof(name[0]) - 1);
}

int ServiceInfo::Refresh() {
  platform::ServiceHandle manager = platform::OpenServiceManager();
  if (!manager) return -1;
  platform::ServiceHandle svc =
      platform::OpenServiceByName(*manager, name, platform::kServiceQueryConfig | platform::kServiceQueryStatus);
  if (!svc) {
    state = kStateCannotOpen;
    return 0;
  }
  platform::ServiceStatusInfo status;
  if (!platform::QueryServiceStatusInfo(*svc, status)) return -1;
  state = status.currentState;
  // Locals unwind in reverse: the service is closed before the manager.
  return RefreshBinaryPathName(*svc) ? 0 : -1;
}

bool ServiceInfo::RefreshBinaryPathName(const platform::ServiceObject& svc) {
  alignas(std::max_align_t) unsigned char first[kFirstConfigBytes] = {};
  uint32_t needed = 0;
  uint32_t error = 0;
  if (platform::QueryServiceConfiguration(svc, first, kFirstConfigBytes, needed, error)) {
    SetBinaryPath(platform::ConfigurationBinaryPath(first));
    return true;
  }
  if (error != platform::kErrorInsufficientBuffer) return false;

  size_t size = static_cast<size_t>(needed) + 1;
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size]);
  if (!buffer) return false;
  int ret = memset_s(buffer.get(), size, 0, size);
  if (ret != 0)
    TSYLOGW("container", "RefreshBinaryPathName. memset_s error. errRet:" + std::to_string(ret) + "(" +
                             "ServiceInfo::RefreshBinaryPathName" + ")");
  if (!platform::QueryServiceConfiguration(svc, buffer.get(), needed, needed, error)) return false;
  SetBinaryPath(platform::ConfigurationBinaryPath(buffer.get()));
  return true;
}

void ServiceInfo::SetBinaryPath(const wchar_t* path) {
  std::memset(binaryPath, 0, sizeof(binaryPath));
  if (!path) return;
  if (*path == L'"') ++path;
  const wchar_t* exe = std::wcsstr(path, L".exe");
  size_t length = exe ? static_cast<size_t>(exe - path) + 4 : std::wcslen(path);
  // Longer than the field holds: kept empty, which no file exists under.
  if (length >= sizeof(binaryPath) / sizeof(binaryPath[0])) return;
  std::wmemcpy(binaryPath, path, length);
}

bool FileExists(const wchar_t* path) { return path && platform::NarrowPathExists(path); }

int ServiceStatusOf(const wchar_t* serviceName, bool (*tryStart)()) {
  ServiceInfo info(serviceName);
  if (info.Refresh() != 0) return kStatusManagerFailed;
  if (info.GetState() == kStateCannotOpen) return kStatusNotOpenable;
  // Tested in every state: a running service whose program was deleted is not usable.
  if (!FileExists(info.GetBinaryPath())) return kStatusNotOpenable;
  if (info.GetState() == kStateRunning) return kStatusRunning;
  return tryStart() ? kStatusRunning : static_cast<int>(info.GetState());
}

bool EnsureServiceRunning() {
  platform::ServiceHandle manager = platform::OpenServiceManager();
  if (!manager) return false;
  platform::ServiceHandle svc =
      platform::OpenServiceByName(*manager, kTessalyServiceName, platform::kServiceQueryStatus);
  if (!svc) return false;
  platform::ServiceStatusInfo status;
  if (!platform::QueryServiceStatusInfo(*svc, status)) return false;
  for (int check = 1; check <= kMaxChecks; ++check) {
    WaitBetweenChecks(status.waitHint);
    if (status.currentState == kStateRunning) return true;
    // Launched again each time it is still stopped, so the user may be asked again.
    if (status.currentState == kStateStopped && !LaunchStartCommand()) return false;
    if (check < kMaxChecks && !platform::QueryServiceStatusInfo(*svc, status)) return false;
  }
  return false;
}

bool TryStartService() { return EnsureServiceRunning(); }

bool IsRecoverableStatus(int status) { return status != 9 && status != kStatusManagerFailed; }

bool RunRecoveryDialogs(int status) {
  // A box that failed to show counts as Yes here and as Cancel below.
  if (ShowRecoveryBox(kQuestionText, kQuestionStyle) == kIdNo) return false;
  bool startable = status == 1 || status == 2 || status == 3 || status == 5;
  for (;;) {
    if (startable && EnsureServiceRunning()) {
      ShowRecoveryBox(kSuccessText, kSuccessStyle);
      return true;
    }
    if (ShowRecoveryBox(kFailureText, kFailureStyle) != kIdRetry) return false;
  }
}

void SetServiceWaitForTesting(ServiceWaitFunction wait) { g_wait.store(wait); }

}  // namespace tsy

int IsTsyAvailable() { return tsy::ServiceStatusOf(tsy::kTessalyServiceName, tsy::TryStartService); }

bool TestRecoverService(int status) {
  if (!tsy::IsRecoverableStatus(status)) return false;
  return tsy::RunRecoveryDialogs(status);
}
