// A mutex, its scoped lock and a condition variable that clang's thread-safety
// analysis understands (std::mutex carries no annotations in libstdc++). Each is a
// thin layer over the standard type, with its cost and behaviour.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/thread_annotations.h"

namespace tsy::platform {

class TSY_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() TSY_ACQUIRE() { mu_.lock(); }
  void Unlock() TSY_RELEASE() { mu_.unlock(); }
  bool TryLock() TSY_TRY_ACQUIRE(true) { return mu_.try_lock(); }
  // Tells the analysis what a caller's contract already guarantees.
  void AssertHeld() const TSY_ASSERT_CAPABILITY(this) {}

 private:
  friend class CondVar;
  std::mutex mu_;
};

// Holds `mu` for its scope. Unlock and Lock let a caller step out of the lock in
// the middle of the scope (to run client code, say); the destructor releases it
// only if held.
class TSY_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mu) TSY_ACQUIRE(mu) : mu_(mu) { mu_.Lock(); }
  ~MutexLock() TSY_RELEASE() {
    if (held_) mu_.Unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void Unlock() TSY_RELEASE() {
    mu_.Unlock();
    held_ = false;
  }
  void Lock() TSY_ACQUIRE() {
    mu_.Lock();
    held_ = true;
  }

 private:
  Mutex& mu_;
  bool held_ = true;
};

// A condition variable for Mutex. Every wait names the mutex, which must be held
// and is held again on return; use one mutex with one CondVar. Waits may wake
// spuriously: callers loop on their condition, which keeps the guarded reads where
// the analysis sees the lock.
class CondVar {
 public:
  CondVar() = default;
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;

  void Wait(Mutex& mu) TSY_REQUIRES(mu) {
    std::unique_lock<std::mutex> lock(mu.mu_, std::adopt_lock);
    cv_.wait(lock);
    lock.release();
  }
  // False when `limit` passed without a notification.
  template <class Rep, class Period>
  bool WaitFor(Mutex& mu, const std::chrono::duration<Rep, Period>& limit) TSY_REQUIRES(mu) {
    return WaitUntil(mu, std::chrono::steady_clock::now() + limit);
  }
  template <class Clock, class Duration>
  bool WaitUntil(Mutex& mu, const std::chrono::time_point<Clock, Duration>& deadline) TSY_REQUIRES(mu) {
    std::unique_lock<std::mutex> lock(mu.mu_, std::adopt_lock);
    const bool notified = cv_.wait_until(lock, deadline) == std::cv_status::no_timeout;
    lock.release();
    return notified;
  }
  void Signal() { cv_.notify_one(); }
  void SignalAll() { cv_.notify_all(); }

 private:
  std::condition_variable cv_;
};

}  // namespace tsy::platform
