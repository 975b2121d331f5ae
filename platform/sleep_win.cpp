// Win32 sleep.
#include "platform/sleep.h"

#include "platform/win_headers.h"

namespace tsy::platform {

void SleepMs(unsigned ms) { ::Sleep(ms); }

}  // namespace tsy::platform
