// Who answers a message box when no one may: the host, which has no window system,
// and Windows test builds, whose boxes a test scripts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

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
// fail; on the host also tty), else the terminal on the host when the process has
// one, else a failed box (on Windows: the real box).
void SetMessageBoxResponder(MessageBoxResponder responder);

// The answer the installed responder or TESSALY_MSGBOX gives the box; none when
// neither scripts it (no responder, and the variable unset or "tty").
std::optional<int> ScriptedAnswer(const MessageBoxRequest& box);

struct MessageBoxButton {
  int id;
  const char* label;  // the letter in brackets is the key that answers it
};

// The buttons a style shows, left to right.
std::vector<MessageBoxButton> ButtonsOf(unsigned style);

// What closing the box without choosing gives, as on Windows: Cancel where there
// is one, OK on a box that has only OK; a box without either cannot be dismissed.
int Dismissed(const std::vector<MessageBoxButton>& buttons);

}  // namespace tsy::platform
