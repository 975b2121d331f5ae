// Threads that run client callbacks: a pool that grows when every thread is busy
// (a callback may block for long) and shrinks when threads stay idle.
//
// With maxThreads 1 the tasks run one after another in the order they were
// posted, which is how broadcasts are delivered. An exception a task throws is
// dropped; none leaves a pool thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace tsy::ipc {

class DeliveryPool {
 public:
  static constexpr long long kNoKey = -(1LL << 40);  // for tasks nobody cancels or waits for

  // At most `maxQueued` tasks wait at once; Post refuses more.
  DeliveryPool(size_t maxThreads, size_t maxQueued);
  // Stops; waits a bounded time for threads busy in a callback and leaves those
  // still running detached (they own what they touch).
  ~DeliveryPool();
  DeliveryPool(const DeliveryPool&) = delete;
  DeliveryPool& operator=(const DeliveryPool&) = delete;

  // The wake-ups owed for tasks queued under a lock of the caller's, sent when it
  // goes (or at Send). Declared before that lock, it outlives it, so the woken
  // thread does not run only to wait for the caller's lock. It touches the pool
  // only while it owes a wake-up.
  class Wakeup {
   public:
    explicit Wakeup(DeliveryPool& pool) : pool_(pool) {}
    ~Wakeup() { Send(); }
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;
    void Send();

   private:
    friend class DeliveryPool;
    DeliveryPool& pool_;
    size_t owed_ = 0;
  };

  // Queues `task`; `key` names it for Cancel and WaitNotRunning. False, dropping
  // the task, when the queue is full or no thread can be had to run it.
  bool Post(long long key, std::function<void()> task);
  // As Post, but the thread that is to run the task is woken by `wakeup`, which
  // must be this pool's.
  bool Post(long long key, std::function<void()> task, Wakeup& wakeup);
  // Removes queued tasks of `key` that have not begun.
  void Cancel(long long key);
  // Returns once no task of `key` runs on another thread; one running on the
  // calling thread is not waited for.
  void WaitNotRunning(long long key);
  // Ends the threads without waiting for a task: with `drain` the threads first run
  // the tasks queued now (then end rather than linger), without it those tasks are
  // dropped. Idle threads with nothing to run end at once and are joined here
  // (never the calling thread); the others when their tasks have returned.
  void Stop(bool drain);
  // As Stop, but waits for nothing: every thread is left to end on its own.
  void Abandon();

  struct State;

 private:
  std::shared_ptr<State> state_;
  bool abandoned_ = false;
};

}  // namespace tsy::ipc
