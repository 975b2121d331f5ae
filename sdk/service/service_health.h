// Service health and recovery: the state of "TessalyService", starting it, and the
// recovery dialogue. No state survives a call; any thread may call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/service/service_control.h"

namespace tsy {

constexpr const wchar_t* kTessalyServiceName = L"TessalyService";

// The state and program path of one service, read afresh by Refresh.
class ServiceInfo {
 public:
  explicit ServiceInfo(const wchar_t* serviceName);

  // 0 with `state` set (8 when the service cannot be opened); -1 when the manager
  // cannot be opened or a query fails.
  int Refresh();
  bool RefreshBinaryPathName(const platform::ServiceObject& service);
  // Skips one leading quote and keeps up to and including the first ".exe" (case
  // as written), else the whole rest. A kept path of 260 characters or more is
  // stored empty, so it names no file.
  void SetBinaryPath(const wchar_t* path);
  const wchar_t* GetBinaryPath() const { return binaryPath; }
  uint32_t GetState() const { return state; }

 private:
  wchar_t name[512];
  wchar_t binaryPath[260];
  uint32_t state;
};

bool FileExists(const wchar_t* path);

// The status of `serviceName` as IsTsyAvailable reports it, with `tryStart` asked
// to bring a service that is not running up.
int ServiceStatusOf(const wchar_t* serviceName, bool (*tryStart)());

// Waits up to four wait hints for "TessalyService", launching the elevated start
// command each time it is seen stopped and waiting (bounded) for that command to
// end; true once it was seen running.
bool EnsureServiceRunning();
bool TryStartService();

// The parameters of the elevated cmd that starts "TessalyService".
constexpr size_t kStartCommandChars = 128;
void FormatStartCommand(wchar_t (&parameters)[kStartCommandChars]);

bool IsRecoverableStatus(int status);
bool RunRecoveryDialogs(int status);

// Tests replace the wait between checks; null restores the real sleep.
using ServiceWaitFunction = void (*)(uint32_t ms);
void SetServiceWaitForTesting(ServiceWaitFunction wait);

}  // namespace tsy
