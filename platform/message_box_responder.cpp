// Scripted answers to message boxes: an installed responder or TESSALY_MSGBOX.
#include "platform/message_box_responder.h"

#include <cstdlib>
#include <cstring>

#include "platform/mutex.h"

namespace tsy::platform {

namespace {

constexpr int kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6,
              kIdNo = 7, kIdTryAgain = 10, kIdContinue = 11;

bool HasButton(const std::vector<MessageBoxButton>& buttons, int id) {
  for (const MessageBoxButton& b : buttons)
    if (b.id == id) return true;
  return false;
}

// An answer the box does not offer counts as closing it.
int Answer(const std::vector<MessageBoxButton>& buttons, int id) {
  return HasButton(buttons, id) ? id : Dismissed(buttons);
}

int AnswerFromEnvironment(const char* value, unsigned style) {
  struct Named {
    const char* name;
    int id;
  };
  static const Named kAnswers[] = {{"ok", kIdOk}, {"cancel", kIdCancel}, {"yes", kIdYes},
                                   {"no", kIdNo}, {"retry", kIdRetry}};
  for (const Named& a : kAnswers)
    if (std::strcmp(value, a.name) == 0) return Answer(ButtonsOf(style), a.id);
  return 0;  // "fail", or a value we do not know
}

Mutex g_responderMutex;
MessageBoxResponder g_responder TSY_GUARDED_BY(g_responderMutex);

}  // namespace

std::vector<MessageBoxButton> ButtonsOf(unsigned style) {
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

int Dismissed(const std::vector<MessageBoxButton>& buttons) {
  if (HasButton(buttons, kIdCancel)) return kIdCancel;
  if (HasButton(buttons, kIdOk)) return kIdOk;
  return 0;
}

void SetMessageBoxResponder(MessageBoxResponder responder) {
  MutexLock lock(g_responderMutex);
  g_responder = std::move(responder);
}

std::optional<int> ScriptedAnswer(const MessageBoxRequest& box) {
  MessageBoxResponder responder;
  {
    MutexLock lock(g_responderMutex);
    responder = g_responder;
  }
  // Called outside the lock: a responder may take as long as a user would.
  if (responder) return responder(box);
  const char* value = std::getenv("TESSALY_MSGBOX");
  if (!value || !*value || std::strcmp(value, "tty") == 0) return std::nullopt;
  return AnswerFromEnvironment(value, box.style);
}

}  // namespace tsy::platform
