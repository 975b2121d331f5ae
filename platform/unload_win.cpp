// Windows unload: static destruction runs inside DllMain, under the loader lock.
#include "platform/unload.h"

namespace tsy::platform {

bool MayWaitAtUnload() { return false; }

void UnloadWithoutWaitingForTesting() {}

}  // namespace tsy::platform
