#include "harness.h"

#include <dirent.h>
#include <linux/perf_event.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

#include "ipcmessage/wire_format.h"

namespace fs = std::filesystem;

namespace tsy::bench {

namespace {

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::vector<int> ThreadIds() {
  std::vector<int> tids;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(dir))
      if (e->d_name[0] != '.') tids.push_back(std::atoi(e->d_name));
    ::closedir(dir);
  }
  return tids;
}

// Voluntary and involuntary context switches of each thread of the process.
std::map<int, uint64_t> ContextSwitches() {
  std::map<int, uint64_t> out;
  for (int tid : ThreadIds()) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
    uint64_t sum = 0;
    for (std::string line; std::getline(in, line);) {
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      const std::string key = line.substr(0, colon);
      if (key == "voluntary_ctxt_switches" || key == "nonvoluntary_ctxt_switches")
        sum += std::strtoull(line.c_str() + colon + 1, nullptr, 10);
    }
    out[tid] = sum;
  }
  return out;
}

// The id of the tracepoint every system call enters by, where tracefs shows it; -1 otherwise.
long long SyscallTracepoint() {
  for (const char* path : {"/sys/kernel/tracing/events/raw_syscalls/sys_enter/id",
                           "/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id"}) {
    std::ifstream in(path);
    long long id = -1;
    if (in >> id) return id;
  }
  return -1;
}

}  // namespace

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool ReadAll(int fd, char* p, size_t n) {
  while (n > 0) {
    ssize_t r = ::read(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

HostStandIns::HostStandIns() {
  char pattern[] = "/tmp/tsy-bench-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  fs::path root(root_);
  fs::path record = root / "services" / "TessalyService";
  fs::create_directories(record);
  WriteText(record / "state", "4");
  WriteText(record / "binary_path", "/bin/sh");
  fs::create_directories(root / "registry");
  fs::create_directories(root / "ipc");
  ::chmod((root / "ipc").c_str(), 0700);
  endpoint_ = (root / "ipc" / "service.sock").string();
  ::setenv("TESSALY_PROGRAMDATA", root_.c_str(), 1);
  ::setenv("TESSALY_REGISTRY", (root / "registry").c_str(), 1);
  ::setenv("TESSALY_SERVICES", (root / "services").c_str(), 1);
  ::setenv("TESSALY_IPC_ENDPOINT", endpoint_.c_str(), 1);
  // Nothing a benchmark does may start a real program.
  ::setenv("TESSALY_ELEVATION", "deny", 1);
}

HostStandIns::~HostStandIns() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string RequestHeader() {
  return R"({"srv_name":"bench","api_name":"echo","version":"1.0","transaction_id":"t-0001",)"
         R"("sdk_version":"1","pkg_name":"com.example.bench","session_id":"s1"})";
}

std::string RequestBody() {
  return R"({"query":")" + std::string(96, 'q') + R"(","page":1})";
}

std::string ReplyText() {
  return R"({"header":{"status_code":"0","error_code":"0","error_reason":"success"},"body":{"answer":")" +
         std::string(96, 'a') + R"("}})";
}

void Completions::Push(int slot, bool ok) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back({slot, ok});
  }
  ready_.notify_one();
}

bool Completions::Pop(int& slot) {
  std::unique_lock<std::mutex> lock(mutex_);
  ready_.wait(lock, [this] { return !queue_.empty(); });
  Done d = queue_.front();
  queue_.pop_front();
  slot = d.slot;
  return d.ok;
}

ProcessCost::~ProcessCost() { CloseCounters(); }

void ProcessCost::CloseCounters() {
  for (int fd : syscallCounters_) ::close(fd);
  syscallCounters_.clear();
}

void ProcessCost::Start() {
  CloseCounters();
  static const long long tracepoint = SyscallTracepoint();
  syscallsCounted_ = false;
  if (tracepoint >= 0) {
    syscallsCounted_ = true;
    for (int tid : ThreadIds()) {
      perf_event_attr attr{};
      attr.type = PERF_TYPE_TRACEPOINT;
      attr.size = sizeof attr;
      attr.config = static_cast<uint64_t>(tracepoint);
      attr.inherit = 1;  // the threads this one starts during the loop too
      long fd = ::syscall(SYS_perf_event_open, &attr, tid, -1, -1, PERF_FLAG_FD_CLOEXEC);
      if (fd < 0) {
        syscallsCounted_ = false;
        CloseCounters();
        break;
      }
      syscallCounters_.push_back(static_cast<int>(fd));
    }
  }
  switchesAtStart_ = ContextSwitches();
}

void ProcessCost::Stop() {
  const std::map<int, uint64_t> after = ContextSwitches();
  switches_ = 0;
  for (const auto& [tid, count] : after) {
    auto before = switchesAtStart_.find(tid);
    const uint64_t base = before == switchesAtStart_.end() ? 0 : before->second;
    switches_ += count > base ? count - base : 0;
  }
  syscalls_ = 0;
  for (int fd : syscallCounters_) {
    uint64_t n = 0;
    if (::read(fd, &n, sizeof n) == static_cast<ssize_t>(sizeof n)) syscalls_ += n;
  }
  CloseCounters();
}

void ProcessCost::Report(benchmark::State& state, size_t requests) const {
  if (requests == 0) return;
  const double n = static_cast<double>(requests);
  state.counters["ctx_switches_per_req"] = static_cast<double>(switches_) / n;
  if (syscallsCounted_) state.counters["syscalls_per_req"] = static_cast<double>(syscalls_) / n;
}

void Latencies::Report(benchmark::State& state, size_t failures) {
  state.SetItemsProcessed(static_cast<int64_t>(samples_.size()));
  state.counters["failures"] = static_cast<double>(failures);
  if (samples_.empty()) return;
  auto at = [this](double q) {
    size_t k = std::min(samples_.size() - 1, static_cast<size_t>(q * static_cast<double>(samples_.size())));
    std::nth_element(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(k), samples_.end());
    return samples_[k];
  };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  cost_.Report(state, samples_.size());
}

void RawPingPong(benchmark::State& state, size_t requestBytes, size_t replyBytes, int depth) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  std::thread server([fd = fds[1], requestBytes, replyBytes] {
    std::string in(requestBytes, '\0'), out(replyBytes, 'r');
    while (ReadAll(fd, in.data(), in.size()) && WriteAll(fd, out.data(), out.size())) {
    }
  });
  const int client = fds[0];
  std::string request(requestBytes, 'q'), reply(replyBytes, '\0');
  std::vector<Clock::time_point> started(static_cast<size_t>(depth));
  Latencies latencies;
  size_t next = 0, oldest = 0;
  latencies.Start();
  for (int i = 0; i < depth; ++i) {
    started[next++ % started.size()] = Clock::now();
    WriteAll(client, request.data(), request.size());
  }
  for (auto _ : state) {
    ReadAll(client, reply.data(), reply.size());
    latencies.Add(Clock::now() - started[oldest++ % started.size()]);
    started[next++ % started.size()] = Clock::now();
    WriteAll(client, request.data(), request.size());
  }
  latencies.Stop();
  for (int i = 0; i < depth; ++i) ReadAll(client, reply.data(), reply.size());
  ::shutdown(client, SHUT_RDWR);
  server.join();
  ::close(fds[0]);
  ::close(fds[1]);
  latencies.Report(state);
}

size_t FrameBytes(const std::string& text) { return ipc::kFrameHeaderSize + text.size() + 1; }

void Sleep(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

bool StartService(tsy::stub::StubServer& server, tsy::stub::StubServer::Responder responder) {
  server.SetResponder(std::move(responder));
  server.SetRecording(false);
  std::string why;
  if (server.Start(why)) return true;
  fprintf(stderr, "stand-in service: %s\n", why.c_str());
  return false;
}

BenchProgram::BenchProgram(int& argc, char** argv) : flags_(argc, argv) {}

BenchProgram::~BenchProgram() {
  if (server_) server_->Stop();
}

tsy::stub::StubServer* BenchProgram::Serve(tsy::stub::StubServer::Responder responder) {
  server_ = std::make_unique<tsy::stub::StubServer>(standIns_.endpoint());
  return StartService(*server_, std::move(responder)) ? server_.get() : nullptr;
}

bool BenchProgram::InitLibrary(const std::function<int()>& init, const std::function<void()>& uninit) {
  if (int status = init(); status != 0) {
    fprintf(stderr, "BaseSDKInitWithSerStatus: %d\n", status);
    return false;
  }
  uninit_ = uninit;
  return true;
}

void BenchProgram::AddFrameBytes(size_t requestBytes, size_t replyBytes) {
  benchmark::AddCustomContext("request_frame_bytes", std::to_string(requestBytes));
  benchmark::AddCustomContext("reply_frame_bytes", std::to_string(replyBytes));
}

int BenchProgram::Run() {
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (uninit_) uninit_();
  if (server_) server_->Stop();
  server_.reset();
  return 0;
}

void RegisterRawPingPong(const std::string& name, size_t requestBytes, size_t replyBytes, int depth) {
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
    RawPingPong(s, requestBytes, replyBytes, depth);
  })->UseRealTime();
}

tsy::stub::StubServer::Responder AlwaysReply(std::string reply, std::atomic<size_t>* requestBytes) {
  return [reply = std::move(reply), requestBytes](const tsy::stub::Received& request) {
    // Relaxed is enough: it is read once the warm-up's reply, sent after this store, came back.
    if (requestBytes) requestBytes->store(FrameBytes(request.text), std::memory_order_relaxed);
    tsy::stub::Response r;
    r.reply = reply;
    return r;
  };
}

}  // namespace tsy::bench
