// Host stand-ins for message_box.h: no window system, so a responder answers.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/message_box.h"
#include "platform/message_box_responder.h"
#include "platform/wide_text_host.h"

namespace tsy::platform {

namespace {

const char* IconMark(unsigned style) {
  switch (style & 0xF0u) {
    case 0x10: return "(x) ";
    case 0x20: return "(?) ";
    case 0x30: return "(!) ";
    case 0x40: return "(i) ";
    default: return "";
  }
}

bool WriteAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Draws the box on the controlling terminal and reads the answer, a line at a time.
int AskTerminal(const std::wstring& text, const std::wstring& caption, unsigned style) {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::vector<MessageBoxButton> buttons = ButtonsOf(style);
  std::string choices;
  for (const MessageBoxButton& b : buttons) choices += std::string(choices.empty() ? "" : "  ") + b.label;
  std::string box = "\n== " + WideToUtf8(caption) + " ==\n" + IconMark(style) + WideToUtf8(text) + "\n";
  int result = 0;
  if (WriteAll(fd, box)) {
    for (;;) {
      if (!WriteAll(fd, choices + " > ")) break;
      std::string line;
      char c;
      ssize_t n;
      while ((n = ::read(fd, &c, 1)) == 1 && c != '\n') line += c;
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 && line.empty()) {  // end of input: the box is closed
        result = Dismissed(buttons);
        break;
      }
      char key = line.empty() ? '\0' : static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
      for (const MessageBoxButton& b : buttons) {
        const char* open = std::strchr(b.label, '[');
        if (open && key == std::tolower(static_cast<unsigned char>(open[1]))) result = b.id;
      }
      if (result != 0) break;
    }
  }
  ::close(fd);
  return result;
}

}  // namespace

WindowHandle ForegroundWindow() { return nullptr; }

int ShowMessageBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption,
                   unsigned style) {
  MessageBoxRequest box{owner, text, caption, style};
  if (std::optional<int> answer = ScriptedAnswer(box)) return *answer;
  return AskTerminal(text, caption, style);
}

}  // namespace tsy::platform
