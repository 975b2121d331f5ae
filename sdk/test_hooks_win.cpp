// Windows test builds only: the service record a test gives the library in place
// of the service manager's (see service_seam_win.h).
#include <cstdint>

#include "sdk/service/service_seam_win.h"
#include "tessaly/export.h"

// A null name gives the service checks back to the service manager; `state` 0 is a
// service that is not installed.
TESSALY_C_API void tsy_test_service_record(const wchar_t* name, uint32_t state, const wchar_t* binaryPath) {
  if (!name)
    tsy::platform::ClearServiceRecordForTesting();
  else
    tsy::platform::SetServiceRecordForTesting(name, state, binaryPath ? binaryPath : L"");
}
