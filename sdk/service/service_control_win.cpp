// Win32 implementations of service_control.h; nothing but the OS calls goes here.
#include <io.h>

#include <vector>

#include "platform/scoped_handle.h"
#include "platform/win_headers.h"
#include "sdk/service/service_control.h"

#include <shellapi.h>

#if defined(TSY_TEST_CLOCK)
#include "sdk/service/service_seam_win.h"
#define TSY_SERVICE_SEAM 1
#else
#define TSY_SERVICE_SEAM 0
#endif

namespace tsy::service {

namespace {

struct ServiceHandleTraits {  // OpenSCManager, OpenService: NULL is invalid
  using handle_type = SC_HANDLE;
  static SC_HANDLE Invalid() noexcept { return nullptr; }
  static bool IsValid(SC_HANDLE h) noexcept { return h != nullptr; }
  static void Close(SC_HANDLE h) noexcept { ::CloseServiceHandle(h); }
};

}  // namespace

struct ServiceObject {
  platform::ScopedHandle<ServiceHandleTraits> handle;
  bool seam = false;  // test builds: the test's record answers, not the manager
};

void ServiceObjectCloser::operator()(ServiceObject* object) const noexcept { delete object; }

namespace {

ServiceHandle Own(SC_HANDLE h) {
  if (!h) return nullptr;
  return ServiceHandle(new ServiceObject{platform::ScopedHandle<ServiceHandleTraits>(h)});
}

}  // namespace

ServiceHandle OpenServiceManager() {
#if TSY_SERVICE_SEAM
  if (seam::Active()) return ServiceHandle(new ServiceObject{{}, true});
#endif
  return Own(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
}

ServiceHandle OpenServiceByName(const ServiceObject& manager, const wchar_t* name, uint32_t access) {
#if TSY_SERVICE_SEAM
  if (manager.seam) return seam::Installed(name) ? ServiceHandle(new ServiceObject{{}, true}) : nullptr;
#endif
  return Own(::OpenServiceW(manager.handle.get(), name, access));
}

bool QueryServiceStatusInfo(const ServiceObject& service, ServiceStatusInfo& status) {
#if TSY_SERVICE_SEAM
  if (service.seam) return seam::Status(status);
#endif
  SERVICE_STATUS raw{};
  if (!::QueryServiceStatus(service.handle.get(), &raw)) return false;
  status.currentState = raw.dwCurrentState;
  status.waitHint = raw.dwWaitHint;
  return true;
}

bool QueryServiceConfiguration(const ServiceObject& service, void* buffer, uint32_t size,
                               uint32_t& needed, uint32_t& error) {
#if TSY_SERVICE_SEAM
  if (service.seam) return seam::Configuration(buffer, size, needed, error);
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

intptr_t ShellExecuteCommand(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                             int show) {
  return reinterpret_cast<intptr_t>(::ShellExecuteW(nullptr, verb, file, parameters, nullptr, show));
}

bool NarrowPathExists(const wchar_t* path) {
  int size = ::WideCharToMultiByte(CP_ACP, 0, path, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return false;
  std::vector<char> narrow(static_cast<size_t>(size), '\0');
  if (::WideCharToMultiByte(CP_ACP, 0, path, -1, narrow.data(), size, nullptr, nullptr) <= 0)
    return false;
  return ::_access(narrow.data(), 0) == 0;
}

}  // namespace tsy::service
