// Service health and recovery on the host: service records in a temporary
// folder, the host's elevated "sc start", and a scripted message-box responder.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/message_box_responder.h"
#include "sdk/service/service_control.h"
#include "sdk/service/service_health.h"
#include "tessaly/service_health.h"

namespace {

namespace fs = std::filesystem;

// What the checks waited for, and the hand-off with a service program that the
// host "sc start" ran: the program holds still until the wait that follows the
// start lets it go (one FIFO), and that wait blocks until the program says
// (another FIFO) that it has written its state. So the check always sees the
// start pending first, however fast the program runs.
std::vector<uint32_t> g_waits;
std::string g_record;
std::string g_upSignal;
std::string g_goSignal;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void RecordWait(uint32_t ms) {
  g_waits.push_back(ms);
  if (g_upSignal.empty() || ReadText(g_record + "/state") != "2") return;
  // Read-write, so neither this open nor the program's read-side open blocks; the
  // word stays in the FIFO until the program reads it.
  int go = ::open(g_goSignal.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(go, 0);
  ASSERT_EQ(::write(go, "go\n", 3), 3);
  int fd = ::open(g_upSignal.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 30000), 1) << "the started program never reported";
  char buf[16];
  ASSERT_GT(::read(fd, buf, sizeof(buf)), 0);
  ::close(fd);
  ::close(go);
  g_upSignal.clear();
}

intptr_t Launch(const wchar_t* file, const wchar_t* parameters) {
  tsy::platform::LaunchedCommandHandle launched;
  intptr_t result = tsy::platform::ShellExecuteCommand(L"runas", file, parameters, 0, launched);
  if (launched) {
    EXPECT_TRUE(tsy::platform::WaitForLaunchedCommand(*launched, 30000));
  }
  return result;
}

intptr_t StartCommand() { return Launch(L"cmd", L"/c \"sc start TessalyService\""); }

struct Shown {
  std::wstring text;
  std::wstring caption;
  unsigned style;
  void* owner;
};

const std::wstring kQuestion = L"Tessaly服务状态异常，请尝试恢复？";
const std::wstring kSuccess = L"Tessaly服务恢复正常！";
const std::wstring kFailure = L"Tessaly服务状态异常，恢复失败！";

class ServiceHealthHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tsy-service-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    services_ = root_ + "/services";
    record_ = services_ + "/TessalyService";
    ASSERT_EQ(::mkdir(services_.c_str(), 0755), 0);
    ::setenv("TESSALY_SERVICES", services_.c_str(), 1);
    ::unsetenv("TESSALY_ELEVATION");
    g_waits.clear();
    g_record = record_;
    g_upSignal.clear();
    tsy::SetServiceWaitForTesting(&RecordWait);
    tsy::platform::SetMessageBoxResponder([this](const tsy::platform::MessageBoxRequest& box) {
      shown_.push_back({box.text, box.caption, box.style, box.owner});
      if (answers_.empty()) return 0;
      int answer = answers_.front();
      answers_.pop_front();
      return answer;
    });
  }

  void TearDown() override {
    tsy::platform::SetMessageBoxResponder(nullptr);
    tsy::SetServiceWaitForTesting(nullptr);
    ReleaseStartedPrograms();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void Write(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path) << text;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }

  void Install(const std::string& state, const std::string& waitHint, const std::string& binaryPath,
               const std::string& arguments = "") {
    ASSERT_EQ(::mkdir(record_.c_str(), 0755), 0);
    Write(record_ + "/state", state + "\n");
    Write(record_ + "/wait_hint", waitHint + "\n");
    Write(record_ + "/binary_path", binaryPath + "\n");
    if (!arguments.empty()) Write(record_ + "/arguments", arguments);
  }

  std::string Program(const std::string& name, const std::string& body = "exit 0\n") {
    std::string path = root_ + "/" + name;
    Write(path, "#!/bin/sh\n" + body, 0755);
    return path;
  }

  // A program that, once started, records how it was called, waits to be let go,
  // reports running in the record, and then tells the waiting check. The state is
  // replaced by a rename, as the library writes it: a reader never sees it half written.
  void InstallStoppedServiceThatComesUp() {
    std::string up = root_ + "/up";
    std::string go = root_ + "/go";
    ASSERT_EQ(::mkfifo(up.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    std::string program = Program("svc",
                                  "echo \"$@\" >> \"$1/launches\"\nread word < \"$3\"\n"
                                  "printf 4 > \"$1/state.new\"\nmv \"$1/state.new\" \"$1/state\"\n"
                                  "echo up > \"$2\"\n");
    Install("1", "3", program, record_ + "\n" + up + "\n" + go + "\n");
    g_upSignal = up;
    g_goSignal = go;
  }

  // A started program that a failed check never let go would wait for ever.
  void ReleaseStartedPrograms() {
    int go = ::open((root_ + "/go").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (go < 0) return;
    for (int i = 0; i < 8; ++i) (void)!::write(go, "go\n", 3);
    ::close(go);
  }

  std::string State() { return ReadText(record_ + "/state"); }

  std::string root_, services_, record_;
  std::vector<Shown> shown_;
  std::deque<int> answers_;
};

TEST_F(ServiceHealthHostTest, NotInstalledIsEightAndStartsNothing) {
  EXPECT_EQ(IsTsyAvailable(), 8);
  EXPECT_TRUE(g_waits.empty());
  // A machine where no service was ever registered looks the same.
  ::setenv("TESSALY_SERVICES", (root_ + "/none").c_str(), 1);
  EXPECT_EQ(IsTsyAvailable(), 8);
}

TEST_F(ServiceHealthHostTest, RunningWithItsProgramIsZeroWithoutAStart) {
  Install("4", "0", Program("svc"));
  EXPECT_EQ(IsTsyAvailable(), 0);
  EXPECT_TRUE(g_waits.empty());
}

TEST_F(ServiceHealthHostTest, ProgramFileMissingIsEightInEveryState) {
  Install("4", "0", root_ + "/deleted");
  EXPECT_EQ(IsTsyAvailable(), 8);
  Write(record_ + "/state", "1");
  EXPECT_EQ(IsTsyAvailable(), 8);
  EXPECT_TRUE(g_waits.empty());
}

TEST_F(ServiceHealthHostTest, StoppedAndElevationDeclinedIsOne) {
  Install("1", "7", Program("svc"));
  ::setenv("TESSALY_ELEVATION", "deny", 1);
  EXPECT_EQ(IsTsyAvailable(), 1);
  EXPECT_EQ(g_waits, std::vector<uint32_t>{7});
  EXPECT_EQ(State(), "1\n");  // the declined launch reached no "sc start"
}

// The launch returns before its "sc start" has run, as the shell's does; the check
// after it must see what that command did, else it finds the service still stopped
// and launches (asks the user) again. Three cold starts, so a lucky race cannot pass.
TEST_F(ServiceHealthHostTest, StoppedServiceIsStartedOnceAndWaitedFor) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ReleaseStartedPrograms();
    fs::remove_all(record_);
    fs::remove(root_ + "/up");
    fs::remove(root_ + "/go");
    g_waits.clear();
    InstallStoppedServiceThatComesUp();
    EXPECT_EQ(IsTsyAvailable(), 0);
    // The stopped state's hint; then the start-pending hint the start wrote, twice:
    // each check looks at the status read before its wait.
    EXPECT_EQ(g_waits, (std::vector<uint32_t>{3, 2000, 2000}));
    EXPECT_EQ(ReadText(record_ + "/launches"), record_ + " " + root_ + "/up " + root_ + "/go\n");
    EXPECT_EQ(State(), "4");
  }
}

TEST_F(ServiceHealthHostTest, PausedServiceIsCheckedFourTimesAndLeftPaused) {
  Install("7", "5", Program("svc"));
  EXPECT_EQ(IsTsyAvailable(), 7);
  EXPECT_EQ(g_waits, (std::vector<uint32_t>{5, 5, 5, 5}));
  EXPECT_EQ(State(), "7\n");
}

TEST_F(ServiceHealthHostTest, ServiceThatStaysPendingGivesItsFirstState) {
  Install("2", "1", Program("svc"));
  EXPECT_EQ(IsTsyAvailable(), 2);
  EXPECT_EQ(g_waits.size(), 4u);
}

TEST_F(ServiceHealthHostTest, ConfiguredPathIsCutBeforeTheFileTest) {
  std::string dir = root_ + "/Tessaly Files";
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  Write(dir + "/svc.exe", "");
  Write(dir + "/svc.EXE", "");
  struct Case {
    std::string configured;
    std::wstring kept;
    int status;
  } cases[] = {
      {"\"" + dir + "/svc.exe\" --endpoint /run/x", fs::path(dir + "/svc.exe").wstring(), 0},
      {"\"" + dir + "/svc.EXE\" --endpoint /run/x", fs::path(dir + "/svc.EXE\" --endpoint /run/x").wstring(), 8},
      // Longer than the first 512-byte configuration buffer: read by the second query.
      {"\"" + dir + "/svc.exe\" " + std::string(600, 'a'), fs::path(dir + "/svc.exe").wstring(), 0},
  };
  ASSERT_EQ(::mkdir(record_.c_str(), 0755), 0);
  Write(record_ + "/state", "4");
  for (const Case& c : cases) {
    Write(record_ + "/binary_path", c.configured);
    tsy::ServiceInfo info(L"TessalyService");
    ASSERT_EQ(info.Refresh(), 0);
    EXPECT_EQ(info.GetState(), 4u);
    EXPECT_EQ(std::wstring(info.GetBinaryPath()), c.kept);
    EXPECT_EQ(IsTsyAvailable(), c.status) << c.configured;
  }
}

// A file at exactly `length` characters of path, under the test folder.
std::string FileOfPathLength(const std::string& base, size_t length) {
  size_t folder = length - base.size() - 2 - 100;
  std::string dir = base + "/" + std::string(folder, 'd');
  fs::create_directories(dir);
  std::string path = dir + "/" + std::string(100, 'f');
  std::ofstream(path) << "";
  return path;
}

TEST_F(ServiceHealthHostTest, ProgramPathOf260CharactersCountsAsMissing) {
  std::string fits = FileOfPathLength(root_ + "/a", 259);
  std::string tooLong = FileOfPathLength(root_ + "/b", 260);
  ASSERT_EQ(fits.size(), 259u);
  ASSERT_EQ(tooLong.size(), 260u);
  Install("4", "0", fits);
  EXPECT_EQ(IsTsyAvailable(), 0);
  Write(record_ + "/binary_path", tooLong);
  EXPECT_EQ(IsTsyAvailable(), 8);
}

TEST_F(ServiceHealthHostTest, ManagerThatCannotBeOpenedOrQueriedIsTen) {
  fs::remove_all(services_);
  Write(services_, "not a folder");
  EXPECT_EQ(IsTsyAvailable(), 10);

  fs::remove_all(services_);
  ASSERT_EQ(::mkdir(services_.c_str(), 0755), 0);
  Install("running", "0", Program("svc"));
  EXPECT_EQ(IsTsyAvailable(), 10);
  fs::remove(record_ + "/state");
  EXPECT_EQ(IsTsyAvailable(), 10);
}

// The record decides which program an elevated client runs: one that anyone
// else could have written is treated as no service, and its program never runs.
TEST_F(ServiceHealthHostTest, RecordOthersCanWriteIsRefusedAndNothingLaunched) {
  struct Case {
    std::string file;  // "" for the record's folder
    mode_t mode;
  } cases[] = {{"", 0777}, {"", 0775}, {"state", 0666}, {"binary_path", 0664},
               {"wait_hint", 0646}, {"arguments", 0622}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + std::to_string(c.mode));
    fs::remove_all(record_);
    Install("1", "0", Program("svc"), "x\n");
    ASSERT_EQ(::chmod((record_ + "/" + c.file).c_str(), c.mode), 0);
    EXPECT_EQ(IsTsyAvailable(), 8);
    // Asked directly, the host's "sc start" leaves such a record alone too: it
    // writes start pending before it runs anything, and it did not.
    EXPECT_GT(StartCommand(), 32);
    EXPECT_EQ(State(), "1\n");
  }
  EXPECT_TRUE(g_waits.empty());
}

TEST_F(ServiceHealthHostTest, RecordOwnedBySomeoneElseIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the record away";
  std::string program = Program("svc");
  for (const char* file : {"", "/state", "/binary_path"}) {
    fs::remove_all(record_);
    Install("1", "0", program);
    ASSERT_EQ(::chown((record_ + file).c_str(), 65534, 65534), 0);
    EXPECT_EQ(IsTsyAvailable(), 8) << file;
    EXPECT_GT(StartCommand(), 32);
    EXPECT_EQ(State(), "1\n");
  }
}

// A client that is not root trusts a record of its own user, not another user's.
TEST_F(ServiceHealthHostTest, UnprivilegedClientTrustsItsOwnRecordOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  Install("4", "0", Program("svc"));
  auto giveRecordTo = [this](uid_t owner) {
    for (const char* file : {"", "/state", "/wait_hint", "/binary_path"})
      ASSERT_EQ(::chown((record_ + file).c_str(), owner, owner), 0);
  };
  auto statusAsNobody = [] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(99);
    std::_Exit(IsTsyAvailable());
  };
  giveRecordTo(65534);
  EXPECT_EXIT(statusAsNobody(), ::testing::ExitedWithCode(0), "");
  giveRecordTo(65533);
  EXPECT_EXIT(statusAsNobody(), ::testing::ExitedWithCode(8), "");
}

// Each record file is judged on what its open found: what is planted at a name is
// neither followed nor waited on, and the size cap holds to the byte.
TEST_F(ServiceHealthHostTest, RecordFilesAreJudgedOnWhatTheirOpenFinds) {
  const std::string program = Program("svc");
  const std::string elsewhere = root_ + "/elsewhere";
  Write(elsewhere, "4\n");
  constexpr size_t kCap = 64 * 1024;
  auto link = [&](const std::string& path) { ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0); };
  auto fifo = [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); };
  auto folder = [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); };
  auto sized = [this](size_t bytes) {
    return [this, bytes](const std::string& path) { Write(path, "4" + std::string(bytes - 1, ' ')); };
  };
  struct Case {
    const char* name;
    const char* file;
    std::function<void(const std::string&)> plant;
    int status;
  } cases[] = {
      {"state a link", "state", link, 8},
      {"wait_hint a link", "wait_hint", link, 8},
      {"binary_path a FIFO", "binary_path", fifo, 8},
      {"state a FIFO", "state", fifo, 8},
      {"wait_hint a folder", "wait_hint", folder, 8},
      {"state at the cap", "state", sized(kCap), 0},
      {"state a byte past the cap", "state", sized(kCap + 1), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(record_);
    Install("4", "0", program);
    fs::remove(record_ + "/" + c.file);
    c.plant(record_ + "/" + c.file);
    EXPECT_EQ(IsTsyAvailable(), c.status);
  }
}

// A record the client may not read is a check that fails, not a service it refuses.
TEST_F(ServiceHealthHostTest, RecordFileTheClientMayNotReadFailsTheCheck) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  Install("4", "0", Program("svc"));
  auto statusAsNobody = [] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(99);
    std::_Exit(IsTsyAvailable());
  };
  EXPECT_EXIT(statusAsNobody(), ::testing::ExitedWithCode(0), "");
  for (const char* file : {"/state", "/binary_path"}) {
    ASSERT_EQ(::chmod((record_ + file).c_str(), 0600), 0);
    EXPECT_EXIT(statusAsNobody(), ::testing::ExitedWithCode(10), "") << file;
    ASSERT_EQ(::chmod((record_ + file).c_str(), 0644), 0);
  }
}

TEST_F(ServiceHealthHostTest, HostCmdRunsOnlyTheStartCommand) {
  Install("1", "0", Program("svc"));
  EXPECT_LE(Launch(L"cmd", L"/c \"sc stop TessalyService\""), 32);
  EXPECT_LE(Launch(L"sh", L"/c \"sc start TessalyService\""), 32);
  EXPECT_EQ(State(), "1\n");
}

TEST_F(ServiceHealthHostTest, StatusesBeyondRecoveryShowNothing) {
  EXPECT_FALSE(TestRecoverService(9));
  EXPECT_FALSE(TestRecoverService(10));
  EXPECT_TRUE(shown_.empty());
}

TEST_F(ServiceHealthHostTest, RecoveryOfAStoppedServiceAsksThenReportsSuccess) {
  InstallStoppedServiceThatComesUp();
  answers_ = {6, 1};
  EXPECT_TRUE(TestRecoverService(1));
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[0].text, kQuestion);
  EXPECT_EQ(shown_[0].style, 0x24u);
  EXPECT_EQ(shown_[1].text, kSuccess);
  EXPECT_EQ(shown_[1].style, 0x40u);
  for (const Shown& box : shown_) {
    EXPECT_EQ(box.caption, L"Tessaly Service");
    EXPECT_EQ(box.owner, tsy::platform::ForegroundWindow());
  }
  EXPECT_EQ(State(), "4");
}

TEST_F(ServiceHealthHostTest, RecoveryDialogueOutcomes) {
  Install("4", "0", Program("svc"));  // running: a status that cannot be started still fails
  struct Case {
    const char* name;
    int status;
    std::deque<int> answers;
    bool result;
    std::vector<std::wstring> shown;
  } cases[] = {
      {"8, Yes, Retry, Cancel", 8, {6, 4, 2}, false, {kQuestion, kFailure, kFailure}},
      {"0 behaves as 8", 0, {6, 2}, false, {kQuestion, kFailure}},
      {"7 behaves as 8", 7, {6, 4, 4, 0}, false, {kQuestion, kFailure, kFailure, kFailure}},
      {"No ends it", 1, {7}, false, {kQuestion}},
      {"failed boxes: Yes, then Cancel", 8, {0, 0}, false, {kQuestion, kFailure}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown_.clear();
    answers_ = c.answers;
    EXPECT_EQ(TestRecoverService(c.status), c.result);
    std::vector<std::wstring> texts;
    for (const Shown& box : shown_) {
      texts.push_back(box.text);
      EXPECT_EQ(box.style, box.text == kQuestion ? 0x24u : 0x25u);
    }
    EXPECT_EQ(texts, c.shown);
  }
}

TEST_F(ServiceHealthHostTest, RecoveryRetriesTheStartAfterAFailure) {
  // Declined at first; allowed on Retry.
  InstallStoppedServiceThatComesUp();
  ::setenv("TESSALY_ELEVATION", "deny", 1);
  answers_ = {6};
  tsy::platform::SetMessageBoxResponder([this](const tsy::platform::MessageBoxRequest& box) {
    shown_.push_back({box.text, box.caption, box.style, box.owner});
    if (box.text == kFailure) {
      ::unsetenv("TESSALY_ELEVATION");
      return 4;
    }
    return box.text == kQuestion ? 6 : 1;
  });
  EXPECT_TRUE(TestRecoverService(1));
  ASSERT_EQ(shown_.size(), 3u);
  EXPECT_EQ(shown_[1].text, kFailure);
  EXPECT_EQ(shown_[2].text, kSuccess);
}

}  // namespace
