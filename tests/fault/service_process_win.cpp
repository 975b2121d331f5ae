#include <filesystem>

#include "fault/service_process.h"
#include "platform/scoped_handle.h"
#include "platform/win_headers.h"

namespace tsy::test {

namespace {

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

std::filesystem::path ProgramPath(const std::string& program) {
  std::filesystem::path path(program);
  if (path.is_absolute()) return path;
  wchar_t self[MAX_PATH] = {};
  DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(std::wstring(self, n)).parent_path() / path;
}

// Whether something serves the pipe `endpoint` (real time, a readiness probe for a
// process we started): a pipe that is there but busy is served as well.
bool WaitUntilListening(const std::string& endpoint, HANDLE process) {
  const std::wstring name = std::filesystem::path(endpoint).wstring();
  for (int i = 0; i < 1000; ++i) {
    HANDLE pipe = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) {
      ::CloseHandle(pipe);
      return true;
    }
    if (::GetLastError() == ERROR_PIPE_BUSY) return true;
    if (::WaitForSingleObject(process, 10) == WAIT_OBJECT_0) return false;
  }
  return false;
}

}  // namespace

struct ServiceProcess::Process {
  platform::ScopedKernelHandle handle;
};

ServiceProcess::ServiceProcess() = default;

ServiceProcess::~ServiceProcess() { Kill(); }

bool ServiceProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& endpoint) {
  Kill();
  const std::wstring path = ProgramPath(program).wstring();
  std::wstring command = Quoted(path);
  for (const std::string& a : arguments) command += L" " + Quoted(std::filesystem::path(a).wstring());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(path.c_str(), &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info))
    return false;
  ::CloseHandle(info.hThread);
  process_ = std::make_unique<Process>();
  process_->handle.reset(info.hProcess);
  return WaitUntilListening(endpoint, info.hProcess);
}

bool ServiceProcess::Kill() {
  if (!process_) return false;
  std::unique_ptr<Process> process = std::move(process_);
  bool killed = ::TerminateProcess(process->handle.get(), 1) != FALSE;
  return ::WaitForSingleObject(process->handle.get(), 10000) == WAIT_OBJECT_0 && killed;
}

}  // namespace tsy::test
