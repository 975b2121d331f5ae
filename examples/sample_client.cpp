// A small client application of the Tessaly base SDK: it walks the main road of
// the library the way an application would, printing each step and its outcome.
// It uses only the public header and the exports.
//
// Exit status: 0 when every step got the outcome it expects, 1 otherwise.
#include <tessaly/base_sdk.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

namespace {

int g_failures = 0;

void Step(const std::string& title) { std::cout << "\n== " << title << "\n"; }

void Outcome(bool expected, const std::string& what) {
  std::cout << (expected ? "   ok: " : "   UNEXPECTED: ") << what << "\n";
  if (!expected) ++g_failures;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Receives the result of one request; the application waits for it.
class ResultPrinter : public BaseSDKCallBack {
 public:
  void OnResult(int code, const char* codeText, const char* header, const char* body) override {
    std::lock_guard<std::mutex> lock(mutex_);
    code_ = code;
    std::cout << "   result: code " << code << " (\"" << codeText << "\")\n"
              << "   header: " << Trimmed(header) << "\n"
              << "   body:   " << Trimmed(body) << "\n";
    done_ = true;
    changed_.notify_all();
  }

  // The code of the result, or -1 when none came within the limit.
  int Wait(std::chrono::seconds limit = std::chrono::seconds(40)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return done_; }) ? code_ : -1;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  int code_ = -1;
};

// Receives the service's broadcasts while it is registered.
class BroadcastPrinter : public BaseSDKBroadcastCallBack {
 public:
  void OnBroadcast(const char* message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::cout << "   broadcast: " << Trimmed(message) << "\n";
    ++count_;
    changed_.notify_all();
  }

  bool WaitForOne(std::chrono::seconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return count_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

std::string Header(const std::string& apiName) {
  return R"({"version":"1.0","srv_name":"demo.kit","api_name":")" + apiName +
         R"(","app_id":"","pkg_name":"","sdk_version":"","session_id":"demo-session","transaction_id":"","apiLevel":"3"})";
}

std::string Id(int (*get)(char*, int)) {
  char buffer[128] = {};
  return get(buffer, sizeof(buffer)) == 0 ? buffer : "";
}

void PrintLogTail(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(Trimmed(line));
  std::cout << "\n== The log file: " << path << "\n";
  size_t first = lines.size() > 8 ? lines.size() - 8 : 0;
  for (size_t i = first; i < lines.size(); ++i) std::cout << "   " << lines[i] << "\n";
  Outcome(!lines.empty(), "the library logged its start and stop");
}

// The process log sits in the "admin" or "usr" folder of the log root, by the
// process's elevation; this program's is named after it.
std::string FindLogFile() {
  std::string root = TsyGetLogFilePath();
  const char sep = root.find('\\') != std::string::npos ? '\\' : '/';
  for (const char* sub : {"admin", "usr"}) {
    std::string path = root + sep + "Vorlane" + sep + "TESSALY" + sep + "log" + sep + sub + sep + "tessaly-sample.log";
    if (std::ifstream(path)) return path;
  }
  return std::string();
}

}  // namespace

int main() {
  Step("BaseSDKInit: the service is stopped; the library's service check starts it");
  BaseSDKInit();
  Outcome(IsTsyAvailable() == 0, "TessalyService runs");

  Step("The application's identity, from TessalyConfig.json beside the library");
  std::string appId = Id(GetAppId);
  std::string clientId = Id(GetClientId);
  std::cout << "   app_id " << appId << ", client_id " << clientId << "\n";
  Outcome(!appId.empty() && !clientId.empty(), "both ids read");

  Step("SendRequest: a synchronous request (blocks until OnResult has run)");
  ResultPrinter echo;
  SendRequest(Header("Demo.Echo").c_str(), R"({"text":"hello"})", &echo);
  Outcome(echo.Wait() == 0, "the service answered");

  Step("RegistBroadcastCallBack and SendRequestAsyn: a reply, then a broadcast");
  BroadcastPrinter broadcasts;
  RegistBroadcastCallBack(&broadcasts);
  ResultPrinter notify;
  SendRequestAsyn(Header("Demo.Notify").c_str(), "{}", &notify, 5000);
  Outcome(notify.Wait() == 0, "the asynchronous request was answered");
  Outcome(broadcasts.WaitForOne(), "the broadcast reached the registered callback");

  Step("CheckPermission, GetForceUpdateStatus: synchronous queries");
  bool granted = CheckPermission("demo.read", clientId.c_str());
  int forceUpdate = GetForceUpdateStatus("demo.kit");
  std::cout << "   permission demo.read: " << (granted ? "granted" : "refused") << "; force-update status: "
            << forceUpdate << "\n";
  Outcome(granted && forceUpdate == 1, "both answered");

  Step("GetLkpServiceUrl: a service address look-up");
  ResultPrinter lookup;
  GetLkpServiceUrl("demo.service", "endpoint", &lookup, 5000);
  Outcome(lookup.Wait() == 0, "the address came back in the body");

  Step("ReportMXMessage: an analytics report, fire and forget");
  ReportMXMessage(R"({"event":"demo_started","source":"tessaly-sample"})");
  Outcome(true, "handed to the library");

  Step("A request the service refuses until its components are updated (907135005)");
  std::cout << "   the library asks the user whether to update now\n" << std::flush;
  ResultPrinter update;
  SendRequest(Header("Demo.NeedsUpdate").c_str(), "{}", &update);
  int code = update.Wait();
  if (code == 0)
    Outcome(true, "agreed: the kit was updated and the request sent again and answered");
  else
    Outcome(code == 907135010, "declined: the request ended with 907135010");

  Step("BaseSDKUnInit");
  BaseSDKUnInit();
  Outcome(true, "stopped");

  FlushTsyLogFile();
  PrintLogTail(FindLogFile());

  std::cout << "\n" << (g_failures == 0 ? "Every step got its expected outcome." : "Some steps did not.") << "\n";
  return g_failures == 0 ? 0 : 1;
}
