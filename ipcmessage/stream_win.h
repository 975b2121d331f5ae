// Windows only: streams over connected named pipes opened for overlapped I/O.
#pragma once

#include <memory>
#include <string>

#include "ipcmessage/stream.h"
#include "platform/win_headers.h"

namespace tsy::ipc {

// Takes ownership of a connected pipe handle opened with FILE_FLAG_OVERLAPPED
// (overlapped, so the reader's blocked read does not hold up the writers). Null,
// the pipe closed, when the stream's events cannot be made.
std::unique_ptr<Stream> AdoptPipe(HANDLE pipe);

// UTF-8 to UTF-16 for pipe names.
std::wstring WidenUtf8(const std::string& text);

}  // namespace tsy::ipc
