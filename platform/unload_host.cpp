// Host unload: static destruction runs outside any loader lock.
#include "sdk/unload.h"

namespace tsy {
std::atomic<bool> g_unloadWithoutWaiting{false};
bool MayWaitAtUnload() { return !g_unloadWithoutWaiting; }
}  // namespace tsy
