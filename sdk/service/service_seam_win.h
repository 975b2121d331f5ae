// Windows test builds only: one service record of this process that the service
// checks read in place of the service manager's. Wine's manager is one for every
// test process at once, and a running service would need a real program behind
// it; each test process gives its own record instead.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_headers.h"
#include "sdk/service/service_control.h"

namespace tsy::platform {

// The record stands in from now on: `state` 0 is a service that is not installed.
void SetServiceRecordForTesting(const std::wstring& name, uint32_t state, const std::wstring& binaryPath);
// The service manager answers again.
void ClearServiceRecordForTesting();
bool ServiceRecordActive();

// As the bare calls of service_control.h answer for the record.
bool ServiceRecordInstalled(const wchar_t* name);
bool ServiceRecordStatus(ServiceStatusInfo& status);
// Fills a QUERY_SERVICE_CONFIGW as QueryServiceConfigW does.
bool ServiceRecordConfiguration(void* buffer, uint32_t size, uint32_t& needed, uint32_t& error);

// The checks use `handle` (owned from now on) as their kept service manager, until a
// call on it fails and a fresh one replaces it: a handle of another kind stands in
// for one that went bad.
void KeepServiceManagerForTesting(SC_HANDLE handle);

}  // namespace tsy::platform
