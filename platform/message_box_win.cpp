// Win32 implementations of message_box.h; nothing but the OS calls goes here.
#include "platform/message_box.h"

#include "platform/win_headers.h"

namespace tsy::platform {

WindowHandle ForegroundWindow() { return ::GetForegroundWindow(); }

int ShowMessageBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption,
                   unsigned style) {
  return ::MessageBoxW(static_cast<HWND>(owner), text.c_str(), caption.c_str(), style);
}

}  // namespace tsy::platform
