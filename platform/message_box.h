// Modal message boxes and the foreground window they are owned by.
#pragma once

#include <string>

namespace tsy::platform {

// An opaque top-level window (HWND on Windows); null means no owner.
using WindowHandle = void*;

// The window the user is working in now; null when there is none (always on the host).
WindowHandle ForegroundWindow();

// Shows a modal box (MessageBoxW styles: buttons in the low four bits, icon above)
// and blocks until it is answered. Returns the button id (IDOK 1, IDCANCEL 2,
// IDRETRY 4, IDYES 6, IDNO 7, ...), or 0 when the box could not be shown.
int ShowMessageBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption,
                   unsigned style);

}  // namespace tsy::platform
