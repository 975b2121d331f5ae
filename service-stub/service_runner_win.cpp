// Windows runner: a service under the service manager, or a console program.
#include "service-stub/service_runner.h"

#include "platform/scoped_handle.h"
#include "platform/win_headers.h"

namespace tsy::stub {

namespace {

const std::function<bool()>* g_start = nullptr;
const std::function<void()>* g_stop = nullptr;
SERVICE_STATUS_HANDLE g_status = nullptr;
HANDLE g_stopRequested = nullptr;
int g_exitCode = 0;

void Report(DWORD state, DWORD exitCode = NO_ERROR) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  status.dwWin32ExitCode = exitCode;
  status.dwWaitHint = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ? 2000 : 0;
  ::SetServiceStatus(g_status, &status);
}

DWORD WINAPI OnControl(DWORD control, DWORD, LPVOID, LPVOID) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      Report(SERVICE_STOP_PENDING);
      ::SetEvent(g_stopRequested);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI ServiceMain(DWORD, LPWSTR*) {
  g_status = ::RegisterServiceCtrlHandlerExW(L"TessalyService", OnControl, nullptr);
  if (!g_status) return;
  Report(SERVICE_START_PENDING);
  if (!(*g_start)()) {
    g_exitCode = 1;
    Report(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR);
    return;
  }
  Report(SERVICE_RUNNING);
  ::WaitForSingleObject(g_stopRequested, INFINITE);
  (*g_stop)();
  Report(SERVICE_STOPPED);
}

BOOL WINAPI OnConsoleControl(DWORD) {
  ::SetEvent(g_stopRequested);
  return TRUE;
}

}  // namespace

int RunUntilStopped(const std::function<bool()>& start, const std::function<void()>& stop, bool console) {
  platform::ScopedKernelHandle stopRequested(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!stopRequested) return 1;
  g_start = &start;
  g_stop = &stop;
  g_stopRequested = stopRequested.get();
  if (!console) {
    SERVICE_TABLE_ENTRYW services[] = {{const_cast<LPWSTR>(L"TessalyService"), ServiceMain}, {nullptr, nullptr}};
    if (::StartServiceCtrlDispatcherW(services)) return g_exitCode;
    if (::GetLastError() != ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) return 1;
  }

  // Not started by the service manager: a console program.
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  if (!start()) return 1;
  ::WaitForSingleObject(g_stopRequested, INFINITE);
  stop();
  return 0;
}

}  // namespace tsy::stub
