#include "ipcmessage/delivery_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <list>
#include <thread>
#include <utility>
#include <vector>

#include "platform/mutex.h"
#include "platform/thread_annotations.h"

namespace tsy::ipc {

namespace {

// A thread idle this long ends, unless it is the last one of its generation.
constexpr std::chrono::seconds kIdleLimit{30};
// How long destruction waits for callbacks still running before leaving them be.
constexpr std::chrono::seconds kDestroyWait{2};
// A thread that has run a task watches the queue this long before it sleeps: a
// task posted meanwhile is taken without a wake-up, which costs the poster several
// microseconds and the task tens more before it runs. Short, and for few threads,
// so an idle pool costs no CPU.
constexpr std::chrono::microseconds kSpinFor{50};
constexpr size_t kMaxSpinning = 2;

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

struct Task {
  long long key;
  unsigned long long seq;  // order of posting
  std::function<void()> run;
};

// Read and written under State::mu only; a worker never touches its own `thread`.
struct Worker {
  std::thread thread;
  std::thread::id id;
  unsigned long long generation = 0;
  bool busy = false;
  bool finished = false;
  long long runningKey = DeliveryPool::kNoKey;
};

}  // namespace

struct DeliveryPool::State {
  State(size_t threads, size_t queued) : maxThreads(threads), maxQueued(queued) {}

  const size_t maxThreads;
  const size_t maxQueued;
  platform::Mutex mu;
  platform::CondVar work;      // a wake-up is owed, or the generation changed
  platform::CondVar finished;  // a task returned
  // Bumped by every task queued, once the poster has let go of mu (a spinning
  // thread that sees it then finds mu free, and the poster wakes no one to hand it
  // over), and by every new generation: spinning threads watch it without the
  // lock. Relaxed: only a hint to take mu, under which the queue is read; a task
  // queued is seen within the spin or by the check after it.
  std::atomic<unsigned long long> changes{0};
  std::deque<Task> queue TSY_GUARDED_BY(mu);
  // A list: a worker keeps its address while others come and go.
  std::list<Worker> workers TSY_GUARDED_BY(mu);
  unsigned long long generation TSY_GUARDED_BY(mu) = 0;
  unsigned long long nextSeq TSY_GUARDED_BY(mu) = 0;
  // Tasks posted before this are run by the threads of an earlier generation too,
  // which end once none is left (a drained stop).
  unsigned long long drainBefore TSY_GUARDED_BY(mu) = 0;
  // Threads of the current generation (the counts start again with each one):
  // spinning, and starting or owed a wake-up, each look at the queue soon with no
  // further word; sleeping ones, the owed among them, wait on `work`.
  size_t spinning TSY_GUARDED_BY(mu) = 0;
  size_t sleeping TSY_GUARDED_BY(mu) = 0;
  size_t wakesOwed TSY_GUARDED_BY(mu) = 0;
  size_t starting TSY_GUARDED_BY(mu) = 0;

  // With a task queued, makes sure a thread of this generation comes for it: if
  // none spins, starts or is being woken, one sleeping is owed a wake-up (true:
  // the caller signals `work` once it has let go of its locks), else a thread is
  // added, unless all there may be are busy. Throws when a thread cannot be made.
  bool ArrangeTakerLocked(const std::shared_ptr<State>& self) TSY_REQUIRES(mu);

  void NewGenerationLocked() TSY_REQUIRES(mu) {
    ++generation;
    spinning = sleeping = wakesOwed = starting = 0;
    changes.fetch_add(1, std::memory_order_relaxed);
    work.SignalAll();
  }

  size_t CountLiveWorkersLocked() const TSY_REQUIRES(mu) {
    size_t live = 0;
    for (const Worker& w : workers)
      if (w.generation == generation && !w.finished) ++live;
    return live;
  }

  // Whether every worker but the calling thread's has ended.
  bool OthersFinishedLocked(std::thread::id self) const TSY_REQUIRES(mu) {
    for (const Worker& w : workers)
      if (!w.finished && w.id != self) return false;
    return true;
  }

  // Whether a task of `key` runs on a thread other than `self`.
  bool RunsElsewhereLocked(long long key, std::thread::id self) const TSY_REQUIRES(mu) {
    for (const Worker& w : workers)
      if (w.busy && w.runningKey == key && w.id != self) return true;
    return false;
  }

  // Moves out the workers that have ended, for joining without the lock.
  std::vector<std::thread> TakeFinishedLocked() TSY_REQUIRES(mu) {
    std::vector<std::thread> done;
    for (auto it = workers.begin(); it != workers.end();) {
      if (it->finished) {
        if (it->thread.joinable()) done.push_back(std::move(it->thread));
        it = workers.erase(it);
      } else {
        ++it;
      }
    }
    return done;
  }
};

namespace {

void JoinAll(std::vector<std::thread>& threads) {
  for (auto& t : threads)
    if (t.joinable()) t.join();
}

// Holds the state it serves, which the pool may leave to its threads.
void WorkerLoop(std::shared_ptr<DeliveryPool::State> state, Worker* self) {
  DeliveryPool::State& s = *state;
  platform::MutexLock lock(s.mu);
  const unsigned long long generation = self->generation;
  if (s.generation == generation) --s.starting;
  // Set as each task returns: the thread spins until then, and sleeps after, so an
  // idle pool costs nothing.
  std::chrono::steady_clock::time_point spinEnd{};
  for (;;) {
    const bool current = s.generation == generation;
    if (!s.queue.empty() && (current || s.queue.front().seq < s.drainBefore)) {
      // Moves of a std::function and of a deque's front do not throw.
      Task task = std::move(s.queue.front());
      s.queue.pop_front();
      self->busy = true;
      self->runningKey = task.key;
      // The task may block for long: whatever is queued behind it needs a thread
      // of its own. A drained stop's threads were all woken by the stop.
      bool wake = false;
      if (current) {
        try {
          wake = s.ArrangeTakerLocked(state);
        } catch (...) {
          // No thread to be had: this one runs the rest once the task returns.
        }
      }
      lock.Unlock();
      if (wake) s.work.Signal();
      try {
        task.run();
      } catch (...) {
        // The client's callback threw: dropped here, so the thread and the tasks
        // queued behind it carry on.
      }
      task.run = nullptr;  // the callback's captures go before we report it done
      lock.Lock();
      self->busy = false;
      self->runningKey = DeliveryPool::kNoKey;
      s.finished.SignalAll();
      spinEnd = std::chrono::steady_clock::now() + kSpinFor;
      continue;
    }
    if (!current) break;
    // A spin that a change cut short, for a task another thread took, goes on
    // until spinEnd.
    if (s.spinning < kMaxSpinning && std::chrono::steady_clock::now() < spinEnd) {
      ++s.spinning;
      const unsigned long long seen = s.changes.load(std::memory_order_relaxed);
      lock.Unlock();
      while (s.changes.load(std::memory_order_relaxed) == seen && std::chrono::steady_clock::now() < spinEnd)
        CpuRelax();
      lock.Lock();
      if (s.generation == generation) --s.spinning;
      continue;
    }
    ++s.sleeping;
    const auto idleEnd = std::chrono::steady_clock::now() + kIdleLimit;
    bool timedOut = false;
    while (s.generation == generation && s.wakesOwed == 0 && !timedOut)
      timedOut = !s.work.WaitUntil(s.mu, idleEnd);
    if (s.generation != generation) continue;  // the counts were started again
    --s.sleeping;
    // Whichever sleeping thread leaves first takes the owed wake-up: the one it
    // was meant for, woken after, finds none and sleeps on.
    if (s.wakesOwed > 0) {
      --s.wakesOwed;
      continue;
    }
    if (s.queue.empty() && s.CountLiveWorkersLocked() > 1) break;
  }
  self->finished = true;
  s.finished.SignalAll();
}

}  // namespace

bool DeliveryPool::State::ArrangeTakerLocked(const std::shared_ptr<State>& self) {
  if (queue.empty() || spinning + starting + wakesOwed > 0) return false;
  if (sleeping > 0) {
    ++wakesOwed;
    return true;
  }
  if (CountLiveWorkersLocked() >= maxThreads) return false;
  Worker& w = workers.emplace_back();
  w.generation = generation;
  try {
    w.thread = std::thread(WorkerLoop, self, &w);
    w.id = w.thread.get_id();
  } catch (...) {
    workers.pop_back();
    throw;
  }
  ++starting;
  return false;
}

DeliveryPool::DeliveryPool(size_t maxThreads, size_t maxQueued)
    : state_(std::make_shared<State>(maxThreads < 1 ? 1 : maxThreads, maxQueued)) {}

DeliveryPool::~DeliveryPool() {
  if (abandoned_) return;
  Stop(false);
  State& s = *state_;
  platform::MutexLock lock(s.mu);
  const auto self = std::this_thread::get_id();
  const auto waitEnd = std::chrono::steady_clock::now() + kDestroyWait;
  while (!s.OthersFinishedLocked(self) && s.finished.WaitUntil(s.mu, waitEnd)) {
  }
  std::vector<std::thread> done = s.TakeFinishedLocked();
  for (Worker& w : s.workers) w.thread.detach();
  lock.Unlock();
  JoinAll(done);
}

void DeliveryPool::Wakeup::Send() {
  for (; owed_ > 0; --owed_) pool_.state_->work.Signal();
}

bool DeliveryPool::Post(long long key, std::function<void()> task) {
  Wakeup wakeup(*this);
  return Post(key, std::move(task), wakeup);
}

bool DeliveryPool::Post(long long key, std::function<void()> task, Wakeup& wakeup) {
  State& s = *state_;
  std::vector<std::thread> done;
  bool queued = false;
  {
    platform::MutexLock lock(s.mu);
    done = s.TakeFinishedLocked();
    if (s.queue.size() < s.maxQueued) {
      try {
        s.queue.push_back(Task{key, s.nextSeq++, std::move(task)});
        queued = true;
      } catch (...) {
        // Out of memory: the task is dropped, as behind a full queue.
      }
    }
    if (queued) {
      try {
        if (s.ArrangeTakerLocked(state_)) ++wakeup.owed_;
      } catch (...) {
        // No thread to be had: the threads there are run the task later; with
        // none of this generation it would wait for good, so it is refused.
        if (s.CountLiveWorkersLocked() == 0) {
          s.queue.pop_back();
          queued = false;
        }
      }
    }
  }
  if (queued) s.changes.fetch_add(1, std::memory_order_relaxed);
  JoinAll(done);
  return queued;
}

void DeliveryPool::Cancel(long long key) {
  State& s = *state_;
  platform::MutexLock lock(s.mu);
  s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(), [&](const Task& t) { return t.key == key; }),
                s.queue.end());
}

void DeliveryPool::WaitNotRunning(long long key) {
  State& s = *state_;
  const auto self = std::this_thread::get_id();
  platform::MutexLock lock(s.mu);
  // Unbounded by design: the caller may delete what the running callback uses
  // once this returns (see TessalyNotifyComplete).
  while (s.RunsElsewhereLocked(key, self)) s.finished.Wait(s.mu);
}

void DeliveryPool::Stop(bool drain) {
  State& s = *state_;
  std::vector<std::thread> ending;
  {
    platform::MutexLock lock(s.mu);
    s.NewGenerationLocked();
    if (drain)
      s.drainBefore = s.nextSeq;
    else
      s.queue.clear();
    ending = s.TakeFinishedLocked();
    // With nothing queued, idle workers end at once without running client code,
    // so they may be joined; a worker never touches its own thread object, so
    // their threads are moved out here and the entries go once they report
    // finished. Workers that still have tasks to run are joined later.
    const auto self = std::this_thread::get_id();
    if (s.queue.empty())
      for (Worker& w : s.workers)
        if (!w.busy && w.id != self && w.thread.joinable()) ending.push_back(std::move(w.thread));
  }
  JoinAll(ending);
  std::vector<std::thread> rest;
  {
    platform::MutexLock lock(s.mu);
    rest = s.TakeFinishedLocked();
  }
  JoinAll(rest);
}

void DeliveryPool::Abandon() {
  State& s = *state_;
  platform::MutexLock lock(s.mu);
  s.NewGenerationLocked();
  s.queue.clear();
  for (Worker& w : s.workers)
    if (w.thread.joinable()) w.thread.detach();
  abandoned_ = true;
}

}  // namespace tsy::ipc
