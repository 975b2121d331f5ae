// Host stand-ins for service_control.h: a folder per service under the services
// root, trusted only as the service configuration is on Windows (root or the
// current user owns it, no one else can write it), and the elevated "sc start".
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/trust_host.h"
#include "platform/wide_text_host.h"
#include "sdk/service/service_control.h"

namespace tsy::platform {

namespace {

// kUntrusted: not a regular file we can trust, which refuses the whole record;
// kUnreadable: one we could trust, but reading it failed, which fails the query.
enum class RecordRead { kOk, kMissing, kUntrusted, kUnreadable };

bool ReadFailed(RecordRead read) { return read == RecordRead::kUntrusted || read == RecordRead::kUnreadable; }

// One record file as the open of its service read it.
struct RecordFileText {
  RecordRead read = RecordRead::kMissing;
  std::string text;
};

}  // namespace

struct ServiceObject {
  int fd = -1;  // the services root or one service's folder; -1: a root that does not exist
  // The files the open read for the access it was given. The first query that asks
  // for them answers from these (it comes straight after the open, and the open's
  // read was the trust check); a later one reads the record afresh. Mutable: the
  // queries take the object const, as they do on Windows, where nothing changes.
  mutable RecordFileText state, waitHint, binaryPath;
  mutable bool statusRead = false;
  mutable bool configRead = false;
  ~ServiceObject() {
    if (fd >= 0) ::close(fd);
  }
};

void ServiceObjectCloser::operator()(ServiceObject* object) const noexcept { delete object; }

namespace {

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr intptr_t kShellFileNotFound = 2;     // SE_ERR_FNF
constexpr intptr_t kShellAccessDenied = 5;     // SE_ERR_ACCESSDENIED: consent declined
constexpr intptr_t kShellLaunched = 42;        // any value above 32
constexpr uint32_t kStartPendingWaitHintMs = 2000;
constexpr size_t kMaxRecordFileBytes = 64 * 1024;

std::string ServicesRoot() {
  const char* dir = std::getenv("TESSALY_SERVICES");
  if (dir && *dir) return dir;
  return CommonAppDataFolder() + "/Tessaly/services";
}

// A record file that may be missing but, if there, is a regular file we can trust.
// Looked at without opening it: for a file the open does not read, and for one that
// would not open, to tell a record we refuse from a file we could not read.
bool RecordFileAcceptable(int dirfd, const char* name) {
  struct stat st;
  if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode) && IsTrusted(st);
}

// A regular file that fstat gave `size` bytes, whole. One byte more is asked for:
// a read of a regular file that comes back short has reached its end, so a file
// that did not change is read in one call; one that grew gets one more, to the cap.
bool ReadToEnd(int fd, size_t size, std::string& out) {
  out.resize(size + 1);
  ssize_t n = ::read(fd, &out[0], out.size());
  if (n < 0) return false;
  auto got = static_cast<size_t>(n);
  if (got == out.size()) {
    if (got > kMaxRecordFileBytes) return false;
    out.resize(kMaxRecordFileBytes + 1);
    n = ::read(fd, &out[got], out.size() - got);
    if (n < 0) return false;
    got += static_cast<size_t>(n);
    // A full read may not be the end: past the cap either way.
    if (got > kMaxRecordFileBytes) return false;
  }
  out.resize(got);
  return true;
}

// One file of a service record, judged on the descriptor it is read from.
RecordRead ReadRecordFile(int dirfd, const char* name, std::string& out) {
  int fd = ::openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return RecordRead::kMissing;
    // A link, or a file we may not open: which it is says which of the two it was.
    return RecordFileAcceptable(dirfd, name) ? RecordRead::kUnreadable : RecordRead::kUntrusted;
  }
  struct stat st;
  RecordRead result = RecordRead::kUnreadable;
  if (::fstat(fd, &st) == 0) {
    if (!S_ISREG(st.st_mode) || !IsTrusted(st))
      result = RecordRead::kUntrusted;
    else if (static_cast<uint64_t>(st.st_size) <= kMaxRecordFileBytes &&
             ReadToEnd(fd, static_cast<size_t>(st.st_size), out))
      result = RecordRead::kOk;
  }
  ::close(fd);
  return result;
}

RecordFileText ReadRecordFile(int dirfd, const char* name) {
  RecordFileText file;
  file.read = ReadRecordFile(dirfd, name, file.text);
  return file;
}

bool ParseDecimal(const std::string& text, uint32_t& value) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  size_t end = text.find_last_not_of(" \t\r\n");
  if (begin == std::string::npos) return false;
  uint64_t v = 0;
  for (size_t i = begin; i <= end; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
    if (v > UINT32_MAX) return false;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A record file's replacement, made ready before a fork: the child can then write it
// with system calls alone.
struct PreparedWrite {
  const char* name;
  std::string temp;
  std::string text;
};

PreparedWrite PrepareWrite(const char* name, std::string text) {
  // Only distinct values matter, which fetch_add gives in any order.
  static std::atomic<unsigned> counter{0};
  std::string temp = std::string(".") + name + "." + std::to_string(::getpid()) + "." +
                     std::to_string(counter.fetch_add(1));
  return PreparedWrite{name, std::move(temp), std::move(text)};
}

// Replaces the file in one step, so a reader never sees it half written. Only
// async-signal-safe calls: it runs in a forked child.
bool ApplyWrite(int dirfd, const PreparedWrite& write) {
  int fd = ::openat(dirfd, write.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, write.text.data(), write.text.size()) == static_cast<ssize_t>(write.text.size());
  ok = ::close(fd) == 0 && ok;
  if (ok && ::renameat(dirfd, write.temp.c_str(), dirfd, write.name) == 0) return true;
  ::unlinkat(dirfd, write.temp.c_str(), 0);
  return false;
}

void WaitForChild(pid_t child) {
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

// The read end of a pipe whose write end only the launcher holds: it reads as
// closed once the launcher has ended.
struct LaunchedCommand {
  int fd = -1;
  ~LaunchedCommand() {
    if (fd >= 0) ::close(fd);
  }
};

void LaunchedCommandCloser::operator()(LaunchedCommand* command) const noexcept { delete command; }

namespace {

// "sc start" as a process of its own, the way the shell runs it: a detached
// launcher writes start pending, starts the program in a new session with no tie
// to this process, as a service runs, and ends. Returns once the launcher runs.
LaunchedCommandHandle LaunchStart(int dirfd, const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const PreparedWrite writes[] = {PrepareWrite("wait_hint", std::to_string(kStartPendingWaitHintMs)),
                                  PrepareWrite("state", "2")};
  int ended[2];
  if (::pipe2(ended, O_CLOEXEC) != 0) return nullptr;
  LaunchedCommandHandle launched(new LaunchedCommand{ended[0]});
  pid_t child = ::fork();
  if (child < 0) {
    ::close(ended[1]);
    return nullptr;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here: the caller may have other threads.
    ::setsid();
    pid_t launcher = ::fork();
    if (launcher != 0) ::_exit(launcher < 0 ? 1 : 0);
    ::close(ended[0]);
    for (const PreparedWrite& w : writes)
      if (!ApplyWrite(dirfd, w)) ::_exit(1);
    pid_t service = ::fork();
    if (service == 0) {
      int null = ::open("/dev/null", O_RDWR);
      if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
      }
      ::close_range(3, ~0u, 0);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::_exit(service < 0 ? 1 : 0);
  }
  ::close(ended[1]);
  WaitForChild(child);
  return launched;
}

// "sc start": a stopped service whose record can be trusted goes to start pending
// and its program is started; anything else is left as it is, as sc leaves it.
LaunchedCommandHandle StartRecordedService(const std::wstring& name) {
  ServiceHandle manager = OpenServiceManager();
  if (!manager) return nullptr;
  ServiceHandle service = OpenServiceByName(*manager, name.c_str(), kServiceQueryStatus);
  if (!service) return nullptr;
  ServiceStatusInfo status;
  if (!QueryServiceStatusInfo(*service, status) || status.currentState != 1) return nullptr;
  std::string program, argumentText;
  if (ReadRecordFile(service->fd, "binary_path", program) != RecordRead::kOk) return nullptr;
  program = WithoutLineEnd(program);
  // A relative name would be found from whatever folder the client runs in.
  if (program.empty() || program[0] != '/' || ::access(program.c_str(), X_OK) != 0) return nullptr;
  std::vector<std::string> arguments;
  if (ReadRecordFile(service->fd, "arguments", argumentText) == RecordRead::kOk) {
    size_t begin = 0;
    while (begin < argumentText.size()) {
      size_t end = argumentText.find('\n', begin);
      if (end == std::string::npos) end = argumentText.size();
      std::string line = argumentText.substr(begin, end - begin);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      arguments.push_back(line);
      begin = end + 1;
    }
  }
  return LaunchStart(service->fd, program, arguments);
}

struct HostServiceConfig {
  const wchar_t* binaryPathName;
};

}  // namespace

// Opened afresh each time, unlike the manager on Windows: a root that is replaced
// or removed between checks must be seen, and a kept descriptor would still read
// the folder it was opened on.
ServiceHandle OpenServiceManager() {
  ServiceHandle manager(new ServiceObject);
  manager->fd = ::open(ServicesRoot().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // No root yet is a manager with no services; a root we cannot read is no manager.
  if (manager->fd < 0 && errno != ENOENT) return nullptr;
  return manager;
}

ServiceHandle OpenServiceByName(const ServiceObject& manager, const wchar_t* name, uint32_t access) {
  if (manager.fd < 0 || !name) return nullptr;
  std::string folder = WideToUtf8(name, U'?');
  if (folder.empty() || folder == "." || folder == ".." || folder.find('/') != std::string::npos)
    return nullptr;
  ServiceHandle service(new ServiceObject);
  service->fd = ::openat(manager.fd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (service->fd < 0) return nullptr;
  struct stat st;
  if (::fstat(service->fd, &st) != 0 || !IsTrusted(st)) return nullptr;
  // One file anyone could have written makes the whole record someone else's. The
  // files the access will query are read here, the others only looked at.
  const bool status = (access & kServiceQueryStatus) != 0;
  const bool config = (access & kServiceQueryConfig) != 0;
  struct {
    const char* name;
    RecordFileText* readInto;  // null: looked at only
  } files[] = {{"state", status ? &service->state : nullptr},
               {"wait_hint", status ? &service->waitHint : nullptr},
               {"binary_path", config ? &service->binaryPath : nullptr},
               {"arguments", nullptr}};
  for (const auto& file : files) {
    if (!file.readInto) {
      if (!RecordFileAcceptable(service->fd, file.name)) return nullptr;
      continue;
    }
    *file.readInto = ReadRecordFile(service->fd, file.name);
    if (file.readInto->read == RecordRead::kUntrusted) return nullptr;
  }
  service->statusRead = status;
  service->configRead = config;
  return service;
}

bool QueryServiceStatusInfo(const ServiceObject& service, ServiceStatusInfo& status) {
  RecordFileText state, hint;
  if (service.statusRead) {
    service.statusRead = false;
    state = std::move(service.state);
    hint = std::move(service.waitHint);
  } else {
    state = ReadRecordFile(service.fd, "state");
    hint = ReadRecordFile(service.fd, "wait_hint");
  }
  uint32_t currentState = 0;
  if (state.read != RecordRead::kOk || !ParseDecimal(state.text, currentState) || currentState < 1 ||
      currentState > 7)
    return false;
  uint32_t waitHint = 0;
  if (ReadFailed(hint.read) || (hint.read == RecordRead::kOk && !ParseDecimal(hint.text, waitHint)))
    return false;
  status.currentState = currentState;
  status.waitHint = waitHint;
  return true;
}

bool QueryServiceConfiguration(const ServiceObject& service, void* buffer, uint32_t size,
                               uint32_t& needed, uint32_t& error) {
  RecordFileText fresh;
  if (!service.configRead) fresh = ReadRecordFile(service.fd, "binary_path");
  // What the open read also answers a second query that follows a too small buffer.
  const RecordFileText& file = service.configRead ? service.binaryPath : fresh;
  if (ReadFailed(file.read)) {
    error = kErrorAccessDenied;
    return false;
  }
  std::wstring path = Utf8ToWide(WithoutLineEnd(file.text));
  size_t bytes = sizeof(HostServiceConfig) + (path.size() + 1) * sizeof(wchar_t);
  if (bytes > UINT32_MAX) {
    error = kErrorFileNotFound;
    return false;
  }
  if (!buffer || size < bytes) {
    needed = static_cast<uint32_t>(bytes);
    error = kErrorInsufficientBuffer;
    return false;
  }
  auto* config = static_cast<HostServiceConfig*>(buffer);
  auto* chars = reinterpret_cast<wchar_t*>(static_cast<unsigned char*>(buffer) + sizeof(HostServiceConfig));
  std::memcpy(chars, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
  config->binaryPathName = chars;
  service.configRead = false;
  return true;
}

const wchar_t* ConfigurationBinaryPath(const void* config) {
  return static_cast<const HostServiceConfig*>(config)->binaryPathName;
}

intptr_t ShellExecuteCommand(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                             int /*show*/, LaunchedCommandHandle& launched) {
  launched.reset();
  const char* elevation = std::getenv("TESSALY_ELEVATION");
  if (verb && std::wcscmp(verb, L"runas") == 0 && elevation && std::strcmp(elevation, "deny") == 0)
    return kShellAccessDenied;
  // The host's cmd knows one command: /c "sc start NAME".
  static const std::wstring kPrefix = L"/c \"sc start ";
  std::wstring command = parameters ? parameters : L"";
  if (!file || std::wcscmp(file, L"cmd") != 0 || command.size() <= kPrefix.size() + 1 ||
      command.compare(0, kPrefix.size(), kPrefix) != 0 || command.back() != L'"')
    return kShellFileNotFound;
  // cmd runs whether or not sc then succeeds, so the launch itself succeeded.
  launched = StartRecordedService(command.substr(kPrefix.size(), command.size() - kPrefix.size() - 1));
  return kShellLaunched;
}

bool WaitForLaunchedCommand(const LaunchedCommand& command, uint32_t ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{command.fd, POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (n > 0) {
      char byte;
      return ::read(command.fd, &byte, 1) <= 0;  // nothing is ever written: only the end
    }
    if (n == 0 || errno != EINTR) return false;
  }
}

bool NarrowPathExists(const wchar_t* path) { return ::access(WideToUtf8(path, U'?').c_str(), F_OK) == 0; }

}  // namespace tsy::platform
