// The one way Windows headers enter the project: lean, without min/max macros,
// and at the Windows version we target (mingw-w64's default is older).
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00  // Windows 10

#include <windows.h>
