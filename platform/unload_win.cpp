// The DLL entry point and what unloading may do on Windows.
#include "platform/win_headers.h"
#include "sdk/unload.h"

namespace tsy {
// Nothing waits here whatever the tests ask: the flag is the host's seam.
std::atomic<bool> g_unloadWithoutWaiting{false};
// Static destruction runs inside DllMain, under the loader lock.
bool MayWaitAtUnload() { return false; }
}  // namespace tsy

// Loading builds static objects only; the entry point has nothing to add.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
