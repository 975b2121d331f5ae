// Host builds only: who answers a message box when there is no window system.
#pragma once

#include <functional>
#include <string>

#include "platform/message_box.h"

namespace tsy::platform {

struct MessageBoxRequest {
  WindowHandle owner;
  std::wstring text;
  std::wstring caption;
  unsigned style;
};

// Returns the button id for a box, or 0 for a box that failed to show.
using MessageBoxResponder = std::function<int(const MessageBoxRequest&)>;

// An installed responder answers every box in the process until it is replaced;
// an empty one restores the default: TESSALY_MSGBOX (ok, cancel, yes, no, retry,
// fail, tty), else the terminal when the process has one, else a failed box.
void SetMessageBoxResponder(MessageBoxResponder responder);

}  // namespace tsy::platform
