// The bare service-manager, shell and file calls behind the service checks. Each
// does one OS call (or its host stand-in); the steps around them are the caller's.
#pragma once

#include <cstdint>
#include <memory>

namespace tsy::platform {

// One open service control manager or service, closed when its owner goes.
struct ServiceObject;
struct ServiceObjectCloser {
  void operator()(ServiceObject* object) const noexcept;
};
using ServiceHandle = std::unique_ptr<ServiceObject, ServiceObjectCloser>;

// Access rights, as the service manager spells them.
constexpr uint32_t kServiceQueryConfig = 0x0001;  // SERVICE_QUERY_CONFIG
constexpr uint32_t kServiceQueryStatus = 0x0004;  // SERVICE_QUERY_STATUS

constexpr uint32_t kErrorInsufficientBuffer = 122;  // ERROR_INSUFFICIENT_BUFFER

struct ServiceStatusInfo {
  uint32_t currentState = 0;  // 1 stopped ... 4 running ... 7 paused
  uint32_t waitHint = 0;      // ms the service expects its pending state to last
};

// The local machine's manager, default database, connect access; null on failure.
// Windows: one connection kept for the library's life and shared by every caller,
// replaced when a call finds it broken. Host: the services root, opened afresh.
ServiceHandle OpenServiceManager();
// Null when the service cannot be opened: not installed, no access (on the host
// also a record that is not trusted). A fresh handle each time.
ServiceHandle OpenServiceByName(const ServiceObject& manager, const wchar_t* name, uint32_t access);
// False when the query fails.
bool QueryServiceStatusInfo(const ServiceObject& service, ServiceStatusInfo& status);
// QueryServiceConfigW into `buffer` of `size` bytes (aligned for pointers). On
// failure false with `error` set (kErrorInsufficientBuffer with `needed` set when
// the buffer was too small).
bool QueryServiceConfiguration(const ServiceObject& service, void* buffer, uint32_t size,
                               uint32_t& needed, uint32_t& error);
// The program path text of a configuration that QueryServiceConfiguration filled.
const wchar_t* ConfigurationBinaryPath(const void* config);

// A command the shell launched, held until it ends or its owner lets it go.
struct LaunchedCommand;
struct LaunchedCommandCloser {
  void operator()(LaunchedCommand* command) const noexcept;
};
using LaunchedCommandHandle = std::unique_ptr<LaunchedCommand, LaunchedCommandCloser>;

// ShellExecuteExW with no window and no working folder, keeping the launched
// process in `launched` (left empty when the shell gives none); its result, where
// 32 or less means the launch failed (or the user declined an elevation).
intptr_t ShellExecuteCommand(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                             int show, LaunchedCommandHandle& launched);
// Waits up to `ms` for a launched command to end; true when it has.
bool WaitForLaunchedCommand(const LaunchedCommand& command, uint32_t ms);

// The path in the process's narrow (ANSI) code page; a path with a character it
// cannot hold (none is replaced by a look-alike) names nothing.
bool NarrowPathExists(const wchar_t* path);

}  // namespace tsy::platform
