// Windows unload policy: nothing waits inside DllMain.
#include "ipcmessage/unload_policy.h"

namespace tsy::ipc {

bool MayWaitForThreadsAtUnload() { return false; }

}  // namespace tsy::ipc
