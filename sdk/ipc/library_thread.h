// How the library starts its own threads. Test builds can make a start fail, as
// the system does when it has no room for another thread.
#pragma once

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

namespace tsy {

// Starts that succeed before one fails; -1 (always, outside tests): none fails.
extern std::atomic<int> g_threadStartsBeforeFailure;

template <typename F>
std::thread StartLibraryThread(F&& f) {
  int left = g_threadStartsBeforeFailure.load();
  while (left >= 0 && !g_threadStartsBeforeFailure.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  return std::thread(std::forward<F>(f));
}

}  // namespace tsy
