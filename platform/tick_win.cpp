// Win32 tick count.
#include "platform/tick.h"

#include "platform/win_headers.h"

namespace tsy::platform {

uint32_t TickCount() { return ::GetTickCount(); }

}  // namespace tsy::platform
