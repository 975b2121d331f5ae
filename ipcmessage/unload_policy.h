// Whether tearing the client down may wait for its threads.
#pragma once

namespace tsy::ipc {

// Host: true; destruction stops the threads and joins those that end within a
// bounded time. Windows: false; the last client goes in static destruction, inside
// DllMain, where waiting for a thread to end deadlocks on the loader lock, so the
// threads are told to stop and left to end on their own.
bool MayWaitForThreadsAtUnload();

}  // namespace tsy::ipc
