// Host unload: static destruction runs outside any loader lock.
#include "sdk/unload.h"

namespace tsy {
bool MayWaitAtUnload() { return true; }
}  // namespace tsy
