// The lifecycle lock (defined with the exports in lifecycle.cpp): held while the
// managers' flags and threads are handed over at a start or stop, never while a
// thread that may run client code is waited for. Taken before any other lock.
#pragma once

#include "platform/mutex.h"

namespace tsy {

extern platform::Mutex g_lifecycleMutex;

}  // namespace tsy
