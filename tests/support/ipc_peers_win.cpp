// Windows test endpoints: pipe names unique to this process.
#include <stdlib.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "ipcmessage/stream_win.h"
#include "platform/scoped_handle.h"
#include "platform/win_headers.h"
#include "support/ipc_peers.h"

namespace tsy::test {

using platform::ScopedFileHandle;
using platform::ScopedKernelHandle;

std::string FreshEndpoint() {
  static std::atomic<int> serial{0};
  return "\\\\.\\pipe\\tessaly-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++serial);
}

void SetEnvironment(const std::string& name, const std::string& value) { ::_putenv_s(name.c_str(), value.c_str()); }

namespace {

HANDLE MakeSmallInstance(const std::wstring& name) {
  return ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0,
                            nullptr);
}

}  // namespace

struct SilentPeer::Impl {
  std::wstring name;
  ScopedFileHandle first;
  ScopedKernelHandle stop{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  ScopedKernelHandle connected{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::thread acceptor;
  std::mutex mu;
  std::vector<ScopedFileHandle> clients;  // added by the acceptor, under mu
};

SilentPeer::SilentPeer(const std::string& endpoint) : impl_(std::make_unique<Impl>()) {
  impl_->name = ipc::WidenUtf8(endpoint);
  // The first instance exists before the constructor returns, so a client may come at once.
  impl_->first.reset(MakeSmallInstance(impl_->name));
  if (!impl_->first || !impl_->stop || !impl_->connected) return;
  impl_->acceptor = std::thread([this] {
    ScopedFileHandle next = std::move(impl_->first);
    while (next) {
      ::ResetEvent(impl_->connected.get());
      OVERLAPPED ov{};
      ov.hEvent = impl_->connected.get();
      bool ok = ::ConnectNamedPipe(next.get(), &ov) != FALSE;
      DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
      if (error == ERROR_IO_PENDING) {
        HANDLE waits[2] = {impl_->connected.get(), impl_->stop.get()};
        DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (woke != WAIT_OBJECT_0) ::CancelIoEx(next.get(), &ov);
        DWORD unused = 0;
        ok = ::GetOverlappedResult(next.get(), &ov, &unused, TRUE) && woke == WAIT_OBJECT_0;
      } else {
        ok = ok || error == ERROR_PIPE_CONNECTED;
      }
      if (!ok) return;
      {
        std::lock_guard<std::mutex> lock(impl_->mu);
        impl_->clients.push_back(std::move(next));
      }
      connections.Add();
      next.reset(MakeSmallInstance(impl_->name));
    }
  });
}

SilentPeer::~SilentPeer() {
  if (impl_->acceptor.joinable()) {
    ::SetEvent(impl_->stop.get());
    impl_->acceptor.join();
  }
}

bool SilentPeer::listening() const { return impl_->acceptor.joinable(); }

bool SilentPeer::WaitForUnread() {
  // A pipe signals nothing for bytes that wait: look, within a bound.
  for (int tries = 0; tries < 2000; ++tries) {
    {
      std::lock_guard<std::mutex> lock(impl_->mu);
      DWORD available = 0;
      if (!impl_->clients.empty() &&
          ::PeekNamedPipe(impl_->clients.back().get(), nullptr, 0, nullptr, &available, nullptr) && available > 0)
        return true;
    }
    ::Sleep(10);
  }
  return false;
}

struct UnansweringPeer::Impl {
  std::wstring name;
  ScopedFileHandle server;  // the only instance the pipe may have
  ScopedFileHandle holder;  // our own client of it
  bool full = false;
};

namespace {

HANDLE OpenClient(const std::wstring& name) {
  return ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                       nullptr);
}

}  // namespace

UnansweringPeer::UnansweringPeer(const std::string& endpoint) : impl_(std::make_unique<Impl>()) {
  impl_->name = ipc::WidenUtf8(endpoint);
  impl_->server.reset(::CreateNamedPipeW(impl_->name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                         PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr));
  if (!impl_->server) return;
  impl_->holder.reset(OpenClient(impl_->name));
  if (!impl_->holder) return;
  // No instance left: the next client is told the pipe is busy.
  ScopedFileHandle probe(OpenClient(impl_->name));
  impl_->full = !probe && ::GetLastError() == ERROR_PIPE_BUSY;
}

UnansweringPeer::~UnansweringPeer() { Release(); }

bool UnansweringPeer::full() const { return impl_->full; }

void UnansweringPeer::Release() {
  impl_->holder.reset();
  impl_->server.reset();
  impl_->full = false;
}

}  // namespace tsy::test
