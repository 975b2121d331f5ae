// Host sleep.
#include "platform/sleep.h"

#include <chrono>
#include <thread>

namespace tsy::platform {

void SleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace tsy::platform
