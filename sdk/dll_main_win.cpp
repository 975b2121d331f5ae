// The DLL entry point of tessaly_base.
#include "platform/win_headers.h"

// Loading builds static objects only; the entry point has nothing to add.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
