// Host only: tessaly-service as its own process, driven by a client as an
// application would drive the real service.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <sstream>

#include "ipcmessage/client_fixture.h"

extern char** environ;

namespace tsy::test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(TessalyService, AnswersAsTheScenarioSaysAndRecordsEveryFrame) {
  char folder[] = "/tmp/tsy-service-XXXXXX";
  ASSERT_TRUE(::mkdtemp(folder));
  const std::string dir = folder, endpoint = dir + "/service.sock", scenario = dir + "/scenario.json",
                    record = dir + "/record.jsonl", services = dir + "/services";
  std::ofstream(scenario) << R"({
    "rules": [
      {"match": {"action": "query"}, "reply": "{\"header\":{\"error_code\":\"0\"}}"},
      {"match": {"action": "hold"}, "reply": null}
    ],
    "default_reply": "fallback",
    "broadcasts": [{"after_ms": 0, "text": "ready"}]
  })";

  std::vector<std::string> args = {TSY_SERVICE_EXE, "--endpoint", endpoint, "--scenario", scenario,
                                   "--record", record, "--service-record", services};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, TSY_SERVICE_EXE, nullptr, nullptr, argv.data(), environ), 0);

  SetEnvironment("TESSALY_IPC_ENDPOINT", endpoint);
  {
    TessalyIPCMessageClient client(0x700000, true, true);
    Counter ready;
    client.RegisterMessageCallback(kBroadcastType, [&](TagIPCMessageItem& item) {
      if (std::string(item.data) == "ready") ready.Add();
    });
    // The client retries until the service listens; its first broadcast says it does.
    ASSERT_TRUE(ready.WaitFor(1));

    Request query(1, R"({"header":{"action":"query"},"body":{}})");
    TagIPCMessageItemRecv recv;
    ASSERT_TRUE(client.SendIPCMessage(query.item, 0x660008, recv, kLimitMs));
    EXPECT_EQ(recv.data, R"({"header":{"error_code":"0"}})");

    RecordingCallBack held;
    Request hold(2, R"({"header":{"action":"hold"}})");
    ASSERT_TRUE(client.SendIPCMessageAsyn(hold.item, 0x660008, &held, kLimitMs));
    TessalyNotifyComplete(2);

    Request other(3, "plain text");
    ASSERT_TRUE(client.SendIPCMessage(other.item, 0x660008, recv, kLimitMs));
    EXPECT_EQ(recv.data, "fallback");
    EXPECT_EQ(held.calls.Value(), 0u);
  }

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(ReadAll(record),
            "{\"kind\":\"request\",\"type\":524340,\"id\":1,\"text\":"
            "\"{\\\"header\\\":{\\\"action\\\":\\\"query\\\"},\\\"body\\\":{}}\"}\n"
            "{\"kind\":\"request\",\"type\":524340,\"id\":2,\"text\":\"{\\\"header\\\":{\\\"action\\\":\\\"hold\\\"}}\"}\n"
            "{\"kind\":\"complete\",\"id\":2}\n"
            "{\"kind\":\"request\",\"type\":524340,\"id\":3,\"text\":\"plain text\"}\n");
  const std::string record_dir = services + "/TessalyService/";
  EXPECT_EQ(ReadAll(record_dir + "state"), "1");
  char real[PATH_MAX];
  ASSERT_TRUE(::realpath(TSY_SERVICE_EXE, real));
  EXPECT_EQ(ReadAll(record_dir + "binary_path"), real);
  EXPECT_EQ(ReadAll(record_dir + "arguments"), "--endpoint\n" + endpoint + "\n--scenario\n" + scenario +
                                                   "\n--record\n" + record + "\n--service-record\n" + services + "\n");
}

}  // namespace
}  // namespace tsy::test
