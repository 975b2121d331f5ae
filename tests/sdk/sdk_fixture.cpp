#include "sdk/sdk_fixture.h"

#include <chrono>

namespace tsy::test {

const std::string SdkTest::kOkReply =
    R"({"header":{"status_code":"0","error_code":"0","error_reason":"success"},"body":{"answer":42}})";

void ResultRecorder::OnResult(int code, const char* codeText, const char* header, const char* body) {
  Result r{code, codeText, header, body, std::this_thread::get_id()};
  if (onResult) onResult(r);
  std::lock_guard<std::mutex> lock(mutex_);
  results_.push_back(std::move(r));
  changed_.notify_all();
}

bool ResultRecorder::WaitFor(size_t count, uint32_t limitMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return results_.size() >= count; });
}

std::vector<Result> ResultRecorder::results() {
  std::lock_guard<std::mutex> lock(mutex_);
  return results_;
}

size_t ResultRecorder::count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return results_.size();
}

void BroadcastRecorder::OnBroadcast(const char* message) {
  if (onBroadcast) onBroadcast(message);
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(message);
  changed_.notify_all();
}

bool BroadcastRecorder::WaitFor(size_t count, uint32_t limitMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return messages_.size() >= count; });
}

std::vector<std::string> BroadcastRecorder::messages() {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

SdkTest::SdkTest() {
  respond = [](const stub::Received&) {
    stub::Response r;
    r.reply = kOkReply;
    return r;
  };
}

void SdkTest::SetUp() {
  serviceEndpoint = PrepareStandIns();
  endpoint = std::make_unique<ScopedEnv>("TESSALY_IPC_ENDPOINT", serviceEndpoint);
  // Nothing a test does may start a real program.
  elevation = std::make_unique<ScopedEnv>("TESSALY_ELEVATION", "deny");
  WriteServiceState(4);
  server = std::make_unique<stub::StubServer>(serviceEndpoint);
  server->SetResponder([this](const stub::Received& request) { return respond(request); });
  std::string why;
  ASSERT_TRUE(server->Start(why)) << why;
}

void SdkTest::TearDown() {
  BaseSDKUnInit();
  server->Stop();
}

void SdkTest::WriteRegistryValue(const std::string& name, const std::string& value) {
  if (!vrid) vrid = std::make_unique<VridValues>();
  EXPECT_TRUE(vrid->Write(name, value)) << name;
}

std::vector<stub::Received> SdkTest::Requests() {
  std::vector<stub::Received> out;
  for (const auto& f : server->Frames())
    if (f.kind == ipc::FrameKind::kRequest) out.push_back(f);
  return out;
}

std::vector<stub::Received> SdkTest::Completions() {
  std::vector<stub::Received> out;
  for (const auto& f : server->Frames())
    if (f.kind == ipc::FrameKind::kComplete) out.push_back(f);
  return out;
}

bool SdkTest::WaitForFrames(ipc::FrameKind kind, size_t count, uint32_t limitMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (size_t seen = 0;;) {
    seen = 0;
    auto frames = server->Frames();
    for (const auto& f : frames)
      if (f.kind == kind) ++seen;
    if (seen >= count) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    server->WaitForFrames(frames.size() + 1, 100);
  }
}

std::string CallerHeader(const std::string& srvName, const std::string& apiName) {
  return R"({"srv_name":")" + srvName + R"(","api_name":")" + apiName +
         R"(","version":"1.0","transaction_id":"t","sdk_version":"1","pkg_name":"p","session_id":"s1"})";
}

}  // namespace tsy::test
