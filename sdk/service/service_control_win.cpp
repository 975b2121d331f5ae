// Win32 implementations of service_control.h; nothing but the OS calls goes here.
#include <io.h>

#include <vector>

#include "platform/scoped_handle.h"
#include "platform/win_headers.h"
#include "sdk/service/service_control.h"

#include <shellapi.h>

#if defined(TSY_TEST_CLOCK)
#include "sdk/service/service_seam_win.h"
#define TSY_SERVICE_TEST_RECORD 1
#else
#define TSY_SERVICE_TEST_RECORD 0
#endif

namespace tsy::platform {

struct ServiceObject {
  ScopedServiceHandle handle;
  bool testRecord = false;  // test builds: the test's record answers, not the manager
};

void ServiceObjectCloser::operator()(ServiceObject* object) const noexcept { delete object; }

namespace {

ServiceHandle AdoptServiceHandle(SC_HANDLE h) {
  if (!h) return nullptr;
  return ServiceHandle(new ServiceObject{ScopedServiceHandle(h)});
}

}  // namespace

ServiceHandle OpenServiceManager() {
#if TSY_SERVICE_TEST_RECORD
  if (ServiceRecordActive()) return ServiceHandle(new ServiceObject{{}, true});
#endif
  return AdoptServiceHandle(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
}

ServiceHandle OpenServiceByName(const ServiceObject& manager, const wchar_t* name, uint32_t access) {
#if TSY_SERVICE_TEST_RECORD
  if (manager.testRecord) return ServiceRecordInstalled(name) ? ServiceHandle(new ServiceObject{{}, true}) : nullptr;
#endif
  return AdoptServiceHandle(::OpenServiceW(manager.handle.get(), name, access));
}

bool QueryServiceStatusInfo(const ServiceObject& service, ServiceStatusInfo& status) {
#if TSY_SERVICE_TEST_RECORD
  if (service.testRecord) return ServiceRecordStatus(status);
#endif
  SERVICE_STATUS raw{};
  if (!::QueryServiceStatus(service.handle.get(), &raw)) return false;
  status.currentState = raw.dwCurrentState;
  status.waitHint = raw.dwWaitHint;
  return true;
}

bool QueryServiceConfiguration(const ServiceObject& service, void* buffer, uint32_t size,
                               uint32_t& needed, uint32_t& error) {
#if TSY_SERVICE_TEST_RECORD
  if (service.testRecord) return ServiceRecordConfiguration(buffer, size, needed, error);
#endif
  DWORD bytesNeeded = 0;
  if (::QueryServiceConfigW(service.handle.get(), static_cast<QUERY_SERVICE_CONFIGW*>(buffer), size,
                            &bytesNeeded))
    return true;
  error = ::GetLastError();
  needed = bytesNeeded;
  return false;
}

const wchar_t* ConfigurationBinaryPath(const void* config) {
  return static_cast<const QUERY_SERVICE_CONFIGW*>(config)->lpBinaryPathName;
}

struct LaunchedCommand {
  ScopedKernelHandle process;
};

void LaunchedCommandCloser::operator()(LaunchedCommand* command) const noexcept { delete command; }

intptr_t ShellExecuteCommand(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                             int show, LaunchedCommandHandle& launched) {
  launched.reset();
#if TSY_SERVICE_TEST_RECORD
  // A test's record stands in for the manager: no real "sc start" may run, so the
  // launch is declined as a refused consent is.
  if (ServiceRecordActive()) return SE_ERR_ACCESSDENIED;
#endif
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = verb;
  info.lpFile = file;
  info.lpParameters = parameters;
  info.nShow = show;
  BOOL ok = ::ShellExecuteExW(&info);
  if (info.hProcess) launched.reset(new LaunchedCommand{ScopedKernelHandle(info.hProcess)});
  intptr_t result = reinterpret_cast<intptr_t>(info.hInstApp);
  // The call's own answer decides; hInstApp only refines a failure.
  if (!ok) return result > 32 ? 0 : result;
  return result > 32 ? result : 33;
}

bool WaitForLaunchedCommand(const LaunchedCommand& command, uint32_t ms) {
  return ::WaitForSingleObject(command.process.get(), ms) == WAIT_OBJECT_0;
}

bool NarrowPathExists(const wchar_t* path) {
  // No best fit: a character the code page lacks must not become a look-alike
  // that names another file. A UTF-8 code page lacks none, and takes no such flag.
  const bool utf8 = ::GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL lossy = FALSE;
  BOOL* usedDefault = utf8 ? nullptr : &lossy;
  int size = ::WideCharToMultiByte(CP_ACP, flags, path, -1, nullptr, 0, nullptr, usedDefault);
  if (size <= 0 || lossy) return false;
  std::vector<char> narrow(static_cast<size_t>(size), '\0');
  if (::WideCharToMultiByte(CP_ACP, flags, path, -1, narrow.data(), size, nullptr, usedDefault) <= 0 || lossy)
    return false;
  return ::_access(narrow.data(), 0) == 0;
}

}  // namespace tsy::platform
