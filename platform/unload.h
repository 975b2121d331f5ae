// What a library may do while it is being unloaded.
#pragma once

namespace tsy::platform {

// Whether static destruction may wait, within a bounded time, for the library's
// threads to end. Host: yes, it runs outside any loader lock. Windows: never; it
// runs inside DllMain, where waiting for a thread to end deadlocks on the loader
// lock, so threads are told to stop and left to end on their own.
bool MayWaitAtUnload();

// Host: from now on MayWaitAtUnload answers as on Windows, so tests take that path.
// Each shared library links its own copy of platform/ and so has its own answer.
// Windows: nothing changes, nothing waits there whatever a test asks.
void UnloadWithoutWaitingForTesting();

}  // namespace tsy::platform
