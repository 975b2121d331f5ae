// A client application's view of the library: the exports against an in-process
// stand-in service on an endpoint of the test's own, with a service record that says
// the service runs (host: the stand-ins in a fresh folder; Windows: the record of
// the library's test seam and the machine's registry). Each test runs in its own
// process.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service-stub/server.h"
#include "support/temp_dir.h"
#include "support/vrid_value.h"
#include "tessaly/base_sdk.h"

extern "C" void tsy_test_clock_advance(uint32_t ms);

namespace tsy::test {

constexpr int32_t kRequestType = 0x80034;
constexpr int32_t kBroadcastType = 0x80035;
// Real-time bound on waits for something that happens at once; never reached
// when the library works.
constexpr uint32_t kPatienceMs = 10000;

struct Result {
  int code;
  std::string codeText;
  std::string header;
  std::string body;
  std::thread::id thread;
};

// Records every OnResult; tests wait for a number of them.
class ResultRecorder : public BaseSDKCallBack {
 public:
  void OnResult(int code, const char* codeText, const char* header, const char* body) override;
  // Waits until `count` results came (real time, at most kPatienceMs).
  bool WaitFor(size_t count, uint32_t limitMs = kPatienceMs);
  std::vector<Result> results();
  size_t count();

  // Runs inside OnResult, before the result is recorded, when set.
  std::function<void(const Result&)> onResult;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Result> results_;
};

class BroadcastRecorder : public BaseSDKBroadcastCallBack {
 public:
  void OnBroadcast(const char* message) override;
  bool WaitFor(size_t count, uint32_t limitMs = kPatienceMs);
  std::vector<std::string> messages();

  std::function<void(const std::string&)> onBroadcast;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> messages_;
};

class SdkTest : public ::testing::Test {
 protected:
  SdkTest();
  void SetUp() override;
  void TearDown() override;

  // Service record of TessalyService: its Windows state (4 runs, 1 stopped).
  void WriteServiceState(int state);
  void RemoveServiceRecord();
  // Registry value under SOFTWARE\Tessaly\VRID\, removed after the test (on
  // Windows the machine's own key: suites that use it hold the registry alone).
  void WriteRegistryValue(const std::string& name, const std::string& value);

  // The requests the service received, in order.
  std::vector<stub::Received> Requests();
  std::vector<stub::Received> Completions();
  // Waits for `count` frames of `kind` in all.
  bool WaitForFrames(ipc::FrameKind kind, size_t count, uint32_t limitMs = kPatienceMs);

  // How the service answers; the default replies with kOkReply at once.
  std::function<stub::Response(const stub::Received&)> respond;

  static const std::string kOkReply;
  std::string serviceEndpoint;  // where the in-process service listens
  TempDir dir;
  std::unique_ptr<ScopedEnv> programData, registry, services, endpoint, elevation;
  std::unique_ptr<VridValues> vrid;
  std::unique_ptr<stub::StubServer> server;

 private:
  // Sets up the stand-ins of the platform and names the service's endpoint.
  std::string PrepareStandIns();
};

// How many requests (or rounds) a load test makes in place of `hostSize`: under
// Wine every request costs milliseconds of the library's own (a crypto provider is
// acquired for each transaction id), so the Windows lane makes a fifth of them.
size_t LoadSize(size_t hostSize);

// Whether the library takes the user's language from LANG and LC_* (the host); on
// Windows it is the user's setting, fixed for the process.
bool UiLanguageFollowsTheEnvironment();

// The header of a request whose api_name and srv_name the caller gives.
std::string CallerHeader(const std::string& srvName = "S", const std::string& apiName = "A");

}  // namespace tsy::test
