// What the library may do while it is being unloaded.
#pragma once

namespace tsy {

// Host: static destruction may wait, within a bounded time, for the library's
// threads. Windows: it runs inside DllMain, where nothing may wait.
bool MayWaitAtUnload();

}  // namespace tsy
