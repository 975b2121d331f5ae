// Windows stream: a named pipe in overlapped mode, and the client's connect with its peer checks.
#include "ipcmessage/stream_win.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/scoped_handle.h"
#include "platform/tick.h"

namespace tsy::ipc {

namespace {

using platform::ScopedFileHandle;
using platform::ScopedKernelHandle;
using platform::ScopedServiceHandle;

// A write in progress re-reads the tick count this often, so its limit is kept.
constexpr DWORD kWriteSliceMs = 50;
// The longest a connect waits for a busy pipe (real time: a bound, not a limit).
constexpr DWORD kPipeWaitMs = 300;

class PipeStream final : public Stream {
 public:
  // Null when an event cannot be made: a wait on a missing event would return at
  // once, and the stream would spin through failed transfers.
  static std::unique_ptr<PipeStream> Make(HANDLE pipe) {
    auto stream = std::unique_ptr<PipeStream>(new PipeStream(pipe));
    if (!stream->stop_ || !stream->readDone_ || !stream->writeDone_) return nullptr;
    return stream;
  }

  bool ReadExact(void* buf, size_t n) override { return ReadExactBySome(buf, n); }

  // A byte-mode pipe's read completes with what has come.
  size_t ReadSome(void* buf, size_t n) override {
    DWORD got = 0;
    return Transfer(true, static_cast<char*>(buf), Chunk(n), got, nullptr) ? got : 0;
  }

  bool WriteAll(const void* buf, size_t n, uint32_t limitMs) override {
    const Deadline deadline{platform::TickCount(), limitMs};
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
      DWORD put = 0;
      if (!Transfer(false, const_cast<char*>(p), Chunk(n), put, &deadline) || put == 0) return false;
      p += put;
      n -= put;
    }
    return true;
  }

  void Shutdown() override { ::SetEvent(stop_.get()); }

 private:
  struct Deadline {
    uint32_t start;
    uint32_t limitMs;
  };

  explicit PipeStream(HANDLE pipe)
      : pipe_(pipe),
        stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        readDone_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        writeDone_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

  static DWORD Chunk(size_t n) { return static_cast<DWORD>(n < (1u << 20) ? n : (1u << 20)); }

  // Waits for the transfer's event or the stop: without a deadline for ever, else
  // until it passes (WAIT_TIMEOUT).
  DWORD Wait(HANDLE event, const Deadline* deadline) {
    HANDLE waits[2] = {event, stop_.get()};
    if (!deadline) return ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    for (;;) {
      const uint32_t spent = platform::TickCount() - deadline->start;
      if (spent > deadline->limitMs) return WAIT_TIMEOUT;
      DWORD slice = static_cast<DWORD>(std::min<uint64_t>(uint64_t{deadline->limitMs} - spent + 1, kWriteSliceMs));
      DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, slice);
      if (woke != WAIT_TIMEOUT) return woke;
    }
  }

  // One overlapped read or write, abandoned (cancelled and waited out) on Shutdown
  // or at the deadline, so the OVERLAPPED block is never touched after we return.
  bool Transfer(bool read, char* p, DWORD n, DWORD& done, const Deadline* deadline) {
    if (::WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0) return false;
    HANDLE event = read ? readDone_.get() : writeDone_.get();
    ::ResetEvent(event);
    OVERLAPPED ov{};
    ov.hEvent = event;
    BOOL ok = read ? ::ReadFile(pipe_.get(), p, n, nullptr, &ov) : ::WriteFile(pipe_.get(), p, n, nullptr, &ov);
    if (!ok && ::GetLastError() != ERROR_IO_PENDING) return false;
    DWORD woke = Wait(event, deadline);
    if (woke != WAIT_OBJECT_0) ::CancelIoEx(pipe_.get(), &ov);
    BOOL finished = ::GetOverlappedResult(pipe_.get(), &ov, &done, TRUE);
    return finished && woke == WAIT_OBJECT_0;
  }

  ScopedFileHandle pipe_;
  ScopedKernelHandle stop_;
  ScopedKernelHandle readDone_;
  ScopedKernelHandle writeDone_;
};

// The process the service manager runs "TessalyService" in; 0 when it is not running.
DWORD ServiceProcessId() {
  ScopedServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return 0;
  ScopedServiceHandle service(::OpenServiceW(manager.get(), L"TessalyService", SERVICE_QUERY_STATUS));
  if (!service) return 0;
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (!::QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                              sizeof status, &needed))
    return 0;
  return status.dwCurrentState == SERVICE_RUNNING ? status.dwProcessId : 0;
}

}  // namespace

std::unique_ptr<Stream> AdoptPipe(HANDLE pipe) { return PipeStream::Make(pipe); }

std::wstring WidenUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

std::string ServiceEndpoint(bool& explicitlyNamed) {
  const char* env = std::getenv("TESSALY_IPC_ENDPOINT");
  explicitlyNamed = env && *env;
  return explicitlyNamed ? env : "\\\\.\\pipe\\tessaly.service";
}

std::unique_ptr<Stream> ConnectToService(const std::string& endpoint, bool explicitlyNamed,
                                         std::string& why) {
  std::wstring name = WidenUtf8(endpoint);
  // Identification only: the server may learn who we are but cannot act as us.
  const DWORD flags = FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
  // Every instance busy: wait for one, but the whole attempt within kPipeWaitMs, so
  // a server that never connects its instances holds neither senders nor a stop.
  const ULONGLONG start = ::GetTickCount64();
  ScopedFileHandle pipe;
  for (;;) {
    pipe.reset(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags, nullptr));
    if (pipe || ::GetLastError() != ERROR_PIPE_BUSY) break;
    const ULONGLONG spent = ::GetTickCount64() - start;
    if (spent >= kPipeWaitMs) break;
    if (!::WaitNamedPipeW(name.c_str(), static_cast<DWORD>(kPipeWaitMs - spent))) break;
  }
  if (!pipe) {
    why = "pipe open failed, error " + std::to_string(::GetLastError());
    return nullptr;
  }
  // Any process could have made a pipe of that name first: only the service's counts.
  if (!explicitlyNamed) {
    ULONG server = 0;
    DWORD service = ServiceProcessId();
    if (!::GetNamedPipeServerProcessId(pipe.get(), &server) || service == 0 || server != service) {
      why = "pipe server is not the service";
      return nullptr;
    }
  }
  std::unique_ptr<Stream> stream = AdoptPipe(pipe.release());
  if (!stream) why = "pipe events could not be made, error " + std::to_string(::GetLastError());
  return stream;
}

}  // namespace tsy::ipc
