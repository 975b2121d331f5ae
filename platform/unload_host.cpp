// Host unload: static destruction runs outside any loader lock.
#include "platform/unload.h"

#include <atomic>

namespace tsy::platform {

namespace {
// The default order is plenty: a test sets it before the exit whose static destruction reads it.
std::atomic<bool> g_unloadWithoutWaiting{false};
}  // namespace

bool MayWaitAtUnload() { return !g_unloadWithoutWaiting.load(); }

void UnloadWithoutWaitingForTesting() { g_unloadWithoutWaiting.store(true); }

}  // namespace tsy::platform
