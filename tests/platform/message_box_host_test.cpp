// The host message box: an installed responder, TESSALY_MSGBOX, the terminal.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/message_box.h"
#include "platform/message_box_responder.h"

namespace {

using tsy::platform::MessageBoxRequest;
using tsy::platform::ShowMessageBox;

constexpr unsigned kYesNoQuestion = 0x24, kOkInformation = 0x40, kRetryCancel = 0x25;

TEST(MessageBoxHostTest, InstalledResponderSeesTheBoxAndAnswersIt) {
  MessageBoxRequest seen{};
  tsy::platform::SetMessageBoxResponder([&seen](const MessageBoxRequest& box) {
    seen = box;
    return 7;
  });
  int marker;
  EXPECT_EQ(ShowMessageBox(&marker, L"text ü", L"caption", kYesNoQuestion), 7);
  EXPECT_EQ(seen.owner, &marker);
  EXPECT_EQ(seen.text, L"text ü");
  EXPECT_EQ(seen.caption, L"caption");
  EXPECT_EQ(seen.style, kYesNoQuestion);
  tsy::platform::SetMessageBoxResponder(nullptr);
}

TEST(MessageBoxHostTest, EnvironmentAnswersWhatTheBoxOffers) {
  struct Case {
    const char* answer;
    unsigned style;
    int id;
  } cases[] = {
      {"yes", kYesNoQuestion, 6}, {"no", kYesNoQuestion, 7},   {"retry", kRetryCancel, 4},
      {"cancel", kRetryCancel, 2}, {"ok", kOkInformation, 1}, {"ok", 0x1, 1},
      // Not on the box: closed, as Windows closes one (Cancel, else OK, else not at all).
      {"yes", kRetryCancel, 2},   {"yes", kOkInformation, 1}, {"retry", kYesNoQuestion, 0},
      {"fail", kOkInformation, 0}, {"maybe", kYesNoQuestion, 0},
  };
  for (const Case& c : cases) {
    ::setenv("TESSALY_MSGBOX", c.answer, 1);
    EXPECT_EQ(ShowMessageBox(nullptr, L"t", L"c", c.style), c.id) << c.answer << " " << c.style;
  }
  ::unsetenv("TESSALY_MSGBOX");
}

TEST(MessageBoxHostTest, NoAnswerAndNoTerminalFailsTheBox) {
  ::unsetenv("TESSALY_MSGBOX");
  EXPECT_EXIT(
      {
        ::setsid();  // no controlling terminal from here
        std::exit(100 + ShowMessageBox(nullptr, L"t", L"c", kYesNoQuestion));
      },
      ::testing::ExitedWithCode(100), "");
}

// Reads what the box drew until the prompt shows (or the child is gone).
std::string ReadUntilPrompt(int master) {
  std::string out;
  while (out.size() < 2 || out.compare(out.size() - 2, 2, "> ") != 0) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) break;
    char buf[256];
    ssize_t n = ::read(master, buf, sizeof(buf));
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

TEST(MessageBoxHostTest, TerminalDrawsTheBoxInUtf8AndReadsTheAnswer) {
  ::setenv("TESSALY_MSGBOX", "tty", 1);
  int master = -1;
  pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(ShowMessageBox(nullptr, L"恢复？", L"Tessaly Service", kYesNoQuestion));
  std::string drawn = ReadUntilPrompt(master);
  EXPECT_NE(drawn.find("Tessaly Service"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("(?) \xE6\x81\xA2\xE5\xA4\x8D\xEF\xBC\x9F"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("[Y]es  [N]o > "), std::string::npos) << drawn;
  ASSERT_EQ(::write(master, "x\n", 2), 2);  // not a button: asked again
  EXPECT_NE(ReadUntilPrompt(master).find("[N]o > "), std::string::npos);
  ASSERT_EQ(::write(master, "n\n", 2), 2);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  ::close(master);
  ::unsetenv("TESSALY_MSGBOX");
}

}  // namespace
