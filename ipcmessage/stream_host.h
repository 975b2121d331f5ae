// Host only: streams over connected Unix domain sockets.
#pragma once

#include <memory>

#include "ipcmessage/stream.h"

namespace tsy::ipc {

// Takes ownership of a connected socket.
std::unique_ptr<Stream> AdoptSocket(int fd);

}  // namespace tsy::ipc
