// Win32 implementations of service_control.h; nothing but the OS calls goes here.
#include <io.h>

#include <memory>
#include <vector>

#include "platform/mutex.h"
#include "platform/scoped_handle.h"
#include "platform/thread_annotations.h"
#include "platform/win_headers.h"
#include "sdk/common/no_destructor.h"
#include "sdk/service/service_control.h"

#include <shellapi.h>

#if defined(TSY_TEST_CLOCK)
#include "sdk/service/service_seam_win.h"
#define TSY_SERVICE_TEST_RECORD 1
#else
#define TSY_SERVICE_TEST_RECORD 0
#endif

namespace tsy::platform {

// The service manager, shared: a check that still uses a handle another check has
// found broken keeps it open until it lets go.
using ManagerRef = std::shared_ptr<const ScopedServiceHandle>;

struct ServiceObject {
  ManagerRef manager;           // a manager: the kept one
  ScopedServiceHandle service;  // a service: its own, opened afresh for each check
  bool testRecord = false;      // test builds: the test's record answers, not the manager

  SC_HANDLE get() const { return manager ? manager->get() : service.get(); }
};

void ServiceObjectCloser::operator()(ServiceObject* object) const noexcept { delete object; }

namespace {

// One connection to the manager for the library's life, so the check before every
// request opens only the service (a kept service handle would keep a deleted
// service alive). Never destroyed: a library thread may still be checking at
// unload, and closing the handle there would call the manager inside DllMain,
// under the loader lock; the process's end closes it.
struct KeptManager {
  Mutex mutex;
  ManagerRef handle TSY_GUARDED_BY(mutex);
};
NoDestructor<KeptManager> g_keptManager;

// The kept manager, connected when there is none or it is `broken` (the one a call
// just failed on: its caller still holds it, so no new handle can share its address).
// The connection is made outside the lock; of two made at once, one is kept.
ManagerRef KeptServiceManager(const ManagerRef& broken) {
  KeptManager& kept = *g_keptManager;
  {
    MutexLock lock(kept.mutex);
    if (kept.handle && kept.handle != broken) return kept.handle;
  }
  ScopedServiceHandle opened(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!opened) return nullptr;
  auto fresh = std::make_shared<const ScopedServiceHandle>(std::move(opened));
  MutexLock lock(kept.mutex);
  if (!kept.handle || kept.handle == broken) kept.handle = std::move(fresh);
  return kept.handle;
}

// Errors that say the manager's handle, not the service, failed the call.
bool ManagerLost(DWORD error) {
  return error == ERROR_INVALID_HANDLE || error == RPC_S_SERVER_UNAVAILABLE || error == RPC_S_CALL_FAILED ||
         error == RPC_S_CALL_FAILED_DNE;
}

}  // namespace

ServiceHandle OpenServiceManager() {
#if TSY_SERVICE_TEST_RECORD
  if (ServiceRecordActive()) return ServiceHandle(new ServiceObject{nullptr, {}, true});
#endif
  ManagerRef manager = KeptServiceManager(nullptr);
  if (!manager) return nullptr;
  return ServiceHandle(new ServiceObject{std::move(manager), {}});
}

ServiceHandle OpenServiceByName(const ServiceObject& manager, const wchar_t* name, uint32_t access) {
#if TSY_SERVICE_TEST_RECORD
  if (manager.testRecord)
    return ServiceRecordInstalled(name) ? ServiceHandle(new ServiceObject{nullptr, {}, true}) : nullptr;
#endif
  SC_HANDLE service = ::OpenServiceW(manager.get(), name, access);
  if (!service && manager.manager && ManagerLost(::GetLastError())) {
    // The kept connection went bad: once more on a fresh one, as a new one was
    // made for every check before.
    ManagerRef fresh = KeptServiceManager(manager.manager);
    if (fresh) service = ::OpenServiceW(fresh->get(), name, access);
  }
  if (!service) return nullptr;
  return ServiceHandle(new ServiceObject{nullptr, ScopedServiceHandle(service)});
}

#if TSY_SERVICE_TEST_RECORD
void KeepServiceManagerForTesting(SC_HANDLE handle) {
  KeptManager& kept = *g_keptManager;
  auto replacement = std::make_shared<const ScopedServiceHandle>(handle);
  MutexLock lock(kept.mutex);
  kept.handle = std::move(replacement);
}
#endif

bool QueryServiceStatusInfo(const ServiceObject& service, ServiceStatusInfo& status) {
#if TSY_SERVICE_TEST_RECORD
  if (service.testRecord) return ServiceRecordStatus(status);
#endif
  SERVICE_STATUS raw{};
  if (!::QueryServiceStatus(service.get(), &raw)) return false;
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
  if (::QueryServiceConfigW(service.get(), static_cast<QUERY_SERVICE_CONFIGW*>(buffer), size,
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
