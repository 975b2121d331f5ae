// What the library may do while it is being unloaded.
#pragma once

#include <atomic>

namespace tsy {

// Host: static destruction may wait, within a bounded time, for the library's
// threads. Windows: it runs inside DllMain, where nothing may wait.
bool MayWaitAtUnload();

// Host test builds: unload as where nothing may wait.
extern std::atomic<bool> g_unloadWithoutWaiting;

}  // namespace tsy
