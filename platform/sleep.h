// Sleeping for a while.
#pragma once

namespace tsy::platform {

// Blocks the calling thread for `ms` milliseconds of real time (Windows: Sleep);
// the test clock does not shorten it.
void SleepMs(unsigned ms);

}  // namespace tsy::platform
