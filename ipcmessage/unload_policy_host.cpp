// Host unload policy: static destruction may join threads.
#include "ipcmessage/unload_policy.h"

namespace tsy::ipc {

bool MayWaitForThreadsAtUnload() { return true; }

}  // namespace tsy::ipc
