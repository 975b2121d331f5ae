// Host stand-ins for message_box.h: no window system, so a responder answers.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/message_box.h"
#include "platform/message_box_responder.h"
#include "platform/wide_text_host.h"

namespace tsy::platform {

namespace {

constexpr int kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6,
              kIdNo = 7, kIdTryAgain = 10, kIdContinue = 11;

struct Button {
  int id;
  const char* label;  // the letter in brackets is the key that answers it
};

std::vector<Button> ButtonsOf(unsigned style) {
  switch (style & 0xFu) {
    case 1: return {{kIdOk, "[O]K"}, {kIdCancel, "[C]ancel"}};
    case 2: return {{kIdAbort, "[A]bort"}, {kIdRetry, "[R]etry"}, {kIdIgnore, "[I]gnore"}};
    case 3: return {{kIdYes, "[Y]es"}, {kIdNo, "[N]o"}, {kIdCancel, "[C]ancel"}};
    case 4: return {{kIdYes, "[Y]es"}, {kIdNo, "[N]o"}};
    case 5: return {{kIdRetry, "[R]etry"}, {kIdCancel, "[C]ancel"}};
    case 6: return {{kIdCancel, "[C]ancel"}, {kIdTryAgain, "[T]ry Again"}, {kIdContinue, "Co[n]tinue"}};
    default: return {{kIdOk, "[O]K"}};
  }
}

bool HasButton(const std::vector<Button>& buttons, int id) {
  for (const Button& b : buttons)
    if (b.id == id) return true;
  return false;
}

// What closing the box without choosing gives, as on Windows: Cancel where there
// is one, OK on a box that has only OK; a box without either cannot be dismissed.
int Dismissed(const std::vector<Button>& buttons) {
  if (HasButton(buttons, kIdCancel)) return kIdCancel;
  if (HasButton(buttons, kIdOk)) return kIdOk;
  return 0;
}

// An answer the box does not offer counts as closing it.
int Answer(const std::vector<Button>& buttons, int id) {
  return HasButton(buttons, id) ? id : Dismissed(buttons);
}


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
  std::vector<Button> buttons = ButtonsOf(style);
  std::string choices;
  for (const Button& b : buttons) choices += std::string(choices.empty() ? "" : "  ") + b.label;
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
      for (const Button& b : buttons) {
        const char* open = std::strchr(b.label, '[');
        if (open && key == std::tolower(static_cast<unsigned char>(open[1]))) result = b.id;
      }
      if (result != 0) break;
    }
  }
  ::close(fd);
  return result;
}

int AnswerFromEnvironment(const char* value, const std::wstring& text, const std::wstring& caption,
                          unsigned style) {
  struct Named {
    const char* name;
    int id;
  };
  static const Named kAnswers[] = {{"ok", kIdOk}, {"cancel", kIdCancel}, {"yes", kIdYes},
                                   {"no", kIdNo}, {"retry", kIdRetry}};
  if (std::strcmp(value, "tty") == 0) return AskTerminal(text, caption, style);
  for (const Named& a : kAnswers)
    if (std::strcmp(value, a.name) == 0) return Answer(ButtonsOf(style), a.id);
  return 0;  // "fail", or a value we do not know
}

std::mutex g_responderMutex;
MessageBoxResponder g_responder;

}  // namespace

void SetMessageBoxResponder(MessageBoxResponder responder) {
  std::lock_guard<std::mutex> lock(g_responderMutex);
  g_responder = std::move(responder);
}

WindowHandle ForegroundWindow() { return nullptr; }

int ShowMessageBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption,
                   unsigned style) {
  MessageBoxResponder responder;
  {
    std::lock_guard<std::mutex> lock(g_responderMutex);
    responder = g_responder;
  }
  // Called outside the lock: a responder may take as long as a user would.
  if (responder) return responder(MessageBoxRequest{owner, text, caption, style});
  const char* value = std::getenv("TESSALY_MSGBOX");
  if (value && *value) return AnswerFromEnvironment(value, text, caption, style);
  return AskTerminal(text, caption, style);
}

}  // namespace tsy::platform
