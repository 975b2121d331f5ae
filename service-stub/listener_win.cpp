// Windows listener: instances of a named pipe, the first made with
// FILE_FLAG_FIRST_PIPE_INSTANCE so no other process can own the name before us.
#include "service-stub/listener.h"

#include "ipcmessage/stream_win.h"
#include "platform/scoped_handle.h"

namespace tsy::stub {

namespace {

using platform::ScopedFileHandle;
using platform::ScopedKernelHandle;

HANDLE MakeInstance(const std::wstring& name, bool first) {
  DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  return ::CreateNamedPipeW(name.c_str(), openMode, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                            PIPE_UNLIMITED_INSTANCES, 64 * 1024, 64 * 1024, 0, nullptr);
}

class PipeListener final : public Listener {
 public:
  PipeListener(std::wstring name, HANDLE first)
      : name_(std::move(name)),
        next_(first),
        stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        connected_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

  std::unique_ptr<ipc::Stream> Accept() override {
    if (!stop_ || !connected_) return nullptr;
    if (!next_) next_.reset(MakeInstance(name_, false));
    if (!next_) return nullptr;
    DWORD error = WaitForClient();
    // A client that came and went before we asked leaves the instance closing, and
    // the name busy for every client after it: the instance is made ready again.
    while (error == ERROR_NO_DATA && ::DisconnectNamedPipe(next_.get())) error = WaitForClient();
    if (error != ERROR_SUCCESS) return nullptr;
    HANDLE pipe = next_.release();
    // Keep an instance waiting at all times, so the name stays ours.
    next_.reset(MakeInstance(name_, false));
    return ipc::AdoptPipe(pipe);
  }

  void Close() override { ::SetEvent(stop_.get()); }

 private:
  // Waits for a client on the waiting instance: ERROR_SUCCESS, or why not.
  DWORD WaitForClient() {
    if (::WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0) return ERROR_OPERATION_ABORTED;
    ::ResetEvent(connected_.get());
    OVERLAPPED ov{};
    ov.hEvent = connected_.get();
    if (::ConnectNamedPipe(next_.get(), &ov)) return ERROR_SUCCESS;
    DWORD error = ::GetLastError();
    if (error == ERROR_PIPE_CONNECTED) return ERROR_SUCCESS;  // the client came before we asked
    if (error != ERROR_IO_PENDING) return error;
    HANDLE waits[2] = {connected_.get(), stop_.get()};
    DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woke != WAIT_OBJECT_0) ::CancelIoEx(next_.get(), &ov);
    DWORD unused = 0;
    bool done = ::GetOverlappedResult(next_.get(), &ov, &unused, TRUE) != FALSE;
    error = done ? ERROR_SUCCESS : ::GetLastError();
    return woke == WAIT_OBJECT_0 ? error : ERROR_OPERATION_ABORTED;
  }

  std::wstring name_;
  ScopedFileHandle next_;
  ScopedKernelHandle stop_;
  ScopedKernelHandle connected_;
};

}  // namespace

std::unique_ptr<Listener> Listen(const std::string& endpoint, std::string& why) {
  std::wstring name = ipc::WidenUtf8(endpoint);
  HANDLE first = MakeInstance(name, true);
  if (first == INVALID_HANDLE_VALUE) {
    why = "pipe create failed, error " + std::to_string(::GetLastError());
    return nullptr;
  }
  return std::make_unique<PipeListener>(std::move(name), first);
}

}  // namespace tsy::stub
