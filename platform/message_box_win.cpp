// Win32 implementations of message_box.h; nothing but the OS calls goes here, and
// in test builds the scripted answers, so no test waits for a user.
#include "platform/message_box.h"

#include "platform/win_headers.h"

#if defined(TSY_TEST_CLOCK)
#include "platform/message_box_responder.h"
#endif

namespace tsy::platform {

WindowHandle ForegroundWindow() { return ::GetForegroundWindow(); }

int ShowMessageBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption,
                   unsigned style) {
#if defined(TSY_TEST_CLOCK)
  if (std::optional<int> answer = ScriptedAnswer(MessageBoxRequest{owner, text, caption, style})) return *answer;
#endif
  return ::MessageBoxW(static_cast<HWND>(owner), text.c_str(), caption.c_str(), style);
}

}  // namespace tsy::platform
