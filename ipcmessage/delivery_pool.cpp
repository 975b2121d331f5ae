#include "ipcmessage/delivery_pool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tsy::ipc {

namespace {

// A thread idle this long ends, unless it is the last one of its generation.
constexpr std::chrono::seconds kIdleLimit{30};
// How long destruction waits for callbacks still running before leaving them be.
constexpr std::chrono::seconds kDestroyWait{2};

struct Task {
  long long key;
  unsigned long long seq;  // order of posting
  std::function<void()> run;
};

struct Worker {
  std::thread thread;
  std::thread::id id;
  unsigned long long generation = 0;
  bool busy = false;
  bool finished = false;
  long long running_key = DeliveryPool::kNoKey;
};

}  // namespace

struct DeliveryPool::State {
  State(size_t threads, size_t queued) : max_threads(threads), max_queued(queued) {}

  const size_t max_threads;
  const size_t max_queued;
  std::mutex mu;
  std::condition_variable work;      // a task was queued, or the generation changed
  std::condition_variable finished;  // a task returned
  std::deque<Task> queue;
  std::list<Worker> workers;  // list: a worker keeps its address while others come and go
  unsigned long long generation = 0;
  unsigned long long next_seq = 0;
  // Tasks posted before this are run by the threads of an earlier generation too,
  // which end once none is left (a drained stop).
  unsigned long long drain_before = 0;
  size_t idle = 0;

  size_t LiveWorkers() const {
    return static_cast<size_t>(std::count_if(workers.begin(), workers.end(), [&](const Worker& w) {
      return w.generation == generation && !w.finished;
    }));
  }

  // Moves out the workers that have ended, for joining without the lock.
  std::vector<std::thread> TakeFinished() {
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

void WorkerLoop(std::shared_ptr<DeliveryPool::State> s, Worker* self) {
  std::unique_lock<std::mutex> lock(s->mu);
  const unsigned long long generation = self->generation;
  for (;;) {
    const bool current = s->generation == generation;
    if (!s->queue.empty() && (current || s->queue.front().seq < s->drain_before)) {
      // Moves of a std::function and of a deque's front do not throw.
      Task task = std::move(s->queue.front());
      s->queue.pop_front();
      self->busy = true;
      self->running_key = task.key;
      lock.unlock();
      try {
        task.run();
      } catch (...) {
        // The client's callback threw: dropped here, so the thread and the tasks
        // queued behind it carry on.
      }
      task.run = nullptr;  // the callback's captures go before we report it done
      lock.lock();
      self->busy = false;
      self->running_key = DeliveryPool::kNoKey;
      s->finished.notify_all();
      continue;
    }
    if (!current) break;
    ++s->idle;
    bool woken = s->work.wait_for(lock, kIdleLimit, [&] { return !s->queue.empty() || s->generation != generation; });
    --s->idle;
    if (!woken && s->LiveWorkers() > 1) break;
  }
  self->finished = true;
  s->finished.notify_all();
}

}  // namespace

DeliveryPool::DeliveryPool(size_t max_threads, size_t max_queued)
    : state_(std::make_shared<State>(max_threads < 1 ? 1 : max_threads, max_queued)) {}

DeliveryPool::~DeliveryPool() {
  if (abandoned_) return;
  Stop(false);
  std::unique_lock<std::mutex> lock(state_->mu);
  const auto self = std::this_thread::get_id();
  state_->finished.wait_for(lock, kDestroyWait, [&] {
    return std::all_of(state_->workers.begin(), state_->workers.end(),
                       [&](const Worker& w) { return w.finished || w.id == self; });
  });
  std::vector<std::thread> done = state_->TakeFinished();
  for (Worker& w : state_->workers) w.thread.detach();
  lock.unlock();
  JoinAll(done);
}

bool DeliveryPool::Post(long long key, std::function<void()> task) {
  std::vector<std::thread> done;
  bool queued = false;
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    done = state_->TakeFinished();
    if (state_->queue.size() < state_->max_queued) {
      try {
        state_->queue.push_back(Task{key, state_->next_seq++, std::move(task)});
        queued = true;
      } catch (...) {
        // Out of memory: the task is dropped, as behind a full queue.
      }
    }
    // Every thread is busy (perhaps blocked in a callback): add one so this task moves.
    if (queued && state_->idle < state_->queue.size() && state_->LiveWorkers() < state_->max_threads) {
      try {
        Worker& w = state_->workers.emplace_back();
        w.generation = state_->generation;
        try {
          w.thread = std::thread(WorkerLoop, state_, &w);
          w.id = w.thread.get_id();
        } catch (...) {
          state_->workers.pop_back();
          throw;
        }
      } catch (...) {
        // No thread to be had: the threads there are run the task later; with
        // none of this generation it would wait for good, so it is refused.
        if (state_->LiveWorkers() == 0) {
          state_->queue.pop_back();
          queued = false;
        }
      }
    }
  }
  // Woken after the unlock, so the worker does not wake only to wait for the lock.
  if (queued) state_->work.notify_one();
  JoinAll(done);
  return queued;
}

void DeliveryPool::Cancel(long long key) {
  std::lock_guard<std::mutex> lock(state_->mu);
  auto& q = state_->queue;
  q.erase(std::remove_if(q.begin(), q.end(), [&](const Task& t) { return t.key == key; }), q.end());
}

void DeliveryPool::WaitNotRunning(long long key) {
  const auto self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(state_->mu);
  state_->finished.wait(lock, [&] {
    return std::none_of(state_->workers.begin(), state_->workers.end(), [&](const Worker& w) {
      return w.busy && w.running_key == key && w.id != self;
    });
  });
}

void DeliveryPool::Stop(bool drain) {
  std::vector<std::thread> ending;
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    ++state_->generation;
    if (drain)
      state_->drain_before = state_->next_seq;
    else
      state_->queue.clear();
    state_->work.notify_all();
    ending = state_->TakeFinished();
    // With nothing queued, idle workers end at once without running client code,
    // so they may be joined; a worker never touches its own thread object, so
    // their threads are moved out here and the entries go once they report
    // finished. Workers that still have tasks to run are joined later.
    const auto self = std::this_thread::get_id();
    if (state_->queue.empty())
      for (Worker& w : state_->workers)
        if (!w.busy && w.id != self && w.thread.joinable()) ending.push_back(std::move(w.thread));
  }
  JoinAll(ending);
  std::vector<std::thread> rest;
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    rest = state_->TakeFinished();
  }
  JoinAll(rest);
}

void DeliveryPool::Abandon() {
  std::lock_guard<std::mutex> lock(state_->mu);
  ++state_->generation;
  state_->queue.clear();
  state_->work.notify_all();
  for (Worker& w : state_->workers)
    if (w.thread.joinable()) w.thread.detach();
  abandoned_ = true;
}

}  // namespace tsy::ipc
