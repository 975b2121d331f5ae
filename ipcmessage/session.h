// One start of the client: its connection to the service (made lazily, made again
// after a loss with a capped back-off), the requests waiting for replies, and the
// link thread that connects and reads.
//
// A request's id is reserved from its send on: a synchronous one until its send
// returns, an asynchronous one until its completion notice, whatever became of its
// reply (answered, too late, its connection lost, the client stopped). A send with
// a reserved id is refused, so a notice can only ever reach the request it names.
//
// An asynchronous request that was sent ends exactly once: its callback is handed
// the reply, or an empty text when the library gives up on it (its limit passed,
// its connection lost, the session stopped, its reply over the delivery budget),
// unless its completion notice came first. Either way the hand-off is a task of
// the reply pool keyed by the id, so a notice cancels a give-up not yet begun as
// it does a reply.
//
// The link thread and the expiry thread (which gives up on requests whose limit
// passed while the link thread waits to read) run no client code: replies and
// broadcasts are handed to the delivery pools, so a stop may always join them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ipcmessage/delivery_budget.h"
#include "ipcmessage/delivery_pool.h"
#include "ipcmessage/wire_format.h"
#include "platform/deadline_queue.h"
#include "platform/mutex.h"
#include "platform/thread_annotations.h"

class IPCCallBack;

namespace tsy::ipc {

class Stream;

// The broadcast handlers, kept across starts and stops.
class HandlerTable {
 public:
  // The text is the delivery's own, for the handler to use in place.
  using Handler = std::function<void(int type, std::string& text)>;
  void Set(int type, Handler handler) TSY_EXCLUDES(mu_);
  // A copy of the handler of `type`; empty when there is none.
  Handler Find(int type) const TSY_EXCLUDES(mu_);

 private:
  mutable platform::Mutex mu_;
  std::map<int, Handler> handlers_ TSY_GUARDED_BY(mu_);
};

// Made by make_shared: the link thread holds the session it serves, so a session
// left to a thread that was not waited for stays valid until that thread ends.
class Session : public std::enable_shared_from_this<Session> {
 public:
  // `reserved`: ids of asynchronous requests of an earlier session that were never completed.
  Session(DeliveryPool& replies, DeliveryPool& broadcasts, std::shared_ptr<HandlerTable> handlers,
          std::shared_ptr<DeliveryBudget> budget, const std::vector<int>& reserved = {});
  ~Session();

  // Starts the link and expiry threads if they are not running yet; does not wait for them.
  void StartLink() TSY_EXCLUDES(mu_);
  // Sends a request and waits at most `limitMs` for its reply.
  bool Call(int type, int id, std::string text, uint32_t limitMs, std::string& reply) TSY_EXCLUDES(mu_);
  // Sends a request whose reply, or the give-up on it, goes to `callback` on the
  // reply pool. False: nothing was sent and nothing will reach `callback`.
  bool Post(int type, int id, std::string text, uint32_t limitMs, IPCCallBack* callback) TSY_EXCLUDES(mu_);
  // Frees the id of asynchronous request `id` and cancels its reply if not yet
  // delivered; nothing when no such request holds the id. The caller then waits for
  // a delivery of `id` that is running and calls SendCompletionNotice.
  bool ReleaseId(int id) TSY_EXCLUDES(mu_);
  // Tells the service that request `id` is over.
  void SendCompletionNotice(int id) TSY_EXCLUDES(mu_);
  // Disconnects and fails the waiting callers: with `giveUp` the asynchronous
  // requests still due are given up on (their give-ups queued on the reply pool),
  // without it they are forgotten and no callback is queued any more. Then joins
  // the link and expiry threads, or with `wait` false leaves them to end on their
  // own. The ids stay reserved (see ReservedIds).
  void Stop(bool wait, bool giveUp) TSY_EXCLUDES(mu_);
  // The ids asynchronous requests still hold, for the next session.
  std::vector<int> ReservedIds() TSY_EXCLUDES(mu_);
  // Why the newest connect that failed found no service to talk to (none there, or
  // one the peer checks refused); empty before any failed.
  std::string LastConnectFailure() TSY_EXCLUDES(mu_);

 private:
  // Waiter and Pending are read and written under mu_ only (through pending_, or
  // by the synchronous sender that holds its Waiter).
  struct Waiter {
    bool done = false;
    bool ok = false;
    std::string reply;
  };
  struct Pending {
    Pending(uint32_t sentAt, uint32_t limitMs, IPCCallBack* cb, std::shared_ptr<Waiter> w)
        : sent(sentAt), limit(limitMs), callback(cb), waiter(std::move(w)) {}
    uint32_t sent;
    uint32_t limit;
    // Asynchronous sends; null once it has been handed its reply or its give-up
    // (or, at unload, forgotten) while the id waits for its notice.
    IPCCallBack* callback;
    std::shared_ptr<Waiter> waiter;  // synchronous sends
    unsigned long long serial = 0;   // tells this send from a later one of its id
    // Asynchronous sends: the send returned true. Until then a loss of the
    // connection is left to the sender, which alone knows whether it went out.
    bool written = false;
    // A reply that came before its send returned (null when it was over the
    // budget), handed on by the sender.
    bool earlySeen = false;
    std::shared_ptr<Delivery> early;
  };
  // The live connection, connecting first when there is none: waits on `changed_`
  // for the link thread's attempt. Null once `limitMs` since `sent` passed without one.
  std::shared_ptr<Stream> ConnectionLocked(uint32_t sent, uint32_t limitMs) TSY_REQUIRES(mu_);
  // Writes within what is left of `limitMs` since `sent`; a write that failed or
  // ran out of time drops the connection, which is then made again.
  bool Write(const std::shared_ptr<Stream>& stream, const Frame& frame, uint32_t sent, uint32_t limitMs)
      TSY_EXCLUDES(mu_, turnMutex_);
  // Enters request `id` and returns the connection to send it on; null when there
  // is none within the request's limit or `id` is reserved. `serial` names the entry.
  std::shared_ptr<Stream> Register(int id, Pending pending, unsigned long long& serial) TSY_EXCLUDES(mu_);
  void Unregister(int id) TSY_EXCLUDES(mu_);
  // Registers request `id` and writes it: the connection it went out on, or null
  // when it is too large, has no connection, or did not go out (then nothing of
  // it remains).
  std::shared_ptr<Stream> RegisterAndWrite(int type, int id, std::string text, Pending pending,
                                           unsigned long long& serial) TSY_EXCLUDES(mu_, turnMutex_);
  void LinkLoop() TSY_EXCLUDES(mu_);
  void LinkLoopOnce() TSY_EXCLUDES(mu_);
  size_t ReadLoop(Stream& stream) TSY_EXCLUDES(mu_);  // the number of good frames read
  // `delivery` null: the reply was over the budget, its request fails.
  void OnReply(int id, std::shared_ptr<Delivery> delivery) TSY_EXCLUDES(mu_);
  void OnBroadcast(int type, HandlerTable::Handler handler, std::shared_ptr<Delivery> delivery) TSY_EXCLUDES(mu_);
  void ExpiryLoop() TSY_EXCLUDES(mu_);
  // One pass of the expiry thread at tick `now`: gives up on the requests whose
  // limit passed. True when a request may still pass its limit.
  bool ExpirePassLocked(uint32_t now, DeliveryPool::Wakeup& wakeup) TSY_REQUIRES(mu_);
  // Files `pending` for the expiry thread at tick `now`. False when there was no
  // room: then the passes look at every request until all are filed again.
  bool FileDeadlineLocked(int id, const Pending& pending, uint32_t now) TSY_REQUIRES(mu_);
  // An asynchronous request sent, whose callback the expiry thread may still have to give up on.
  static bool Armed(const Pending& pending) { return pending.callback && pending.written; }
  // An entry of the expiry queue: a request by its id and the serial of its send,
  // so an entry of one that ended, or of an earlier send of its id, finds
  // nothing armed under that name and is dropped.
  struct DueKey {
    unsigned long long serial;
    int id;
  };
  // The armed request `key` names, or null: it ended, or its id was taken again.
  Pending* ArmedLocked(const DueKey& key) TSY_REQUIRES(mu_);
  // Queues the reply (the give-up when `reply` is null) for the callback of
  // `pending`, which then holds none. False when the pool refused it: the callback
  // stays, for the expiry pass to give up on at its limit. Throws nothing.
  // The thread that runs it is woken by `wakeup`, after mu_ is released where the
  // path is a busy one.
  bool QueueReplyLocked(int id, Pending& pending, std::shared_ptr<Delivery> reply, DeliveryPool::Wakeup& wakeup)
      TSY_REQUIRES(mu_);
  // Gives up on `pending` (queues its empty reply), or after a stop for unload
  // only forgets it.
  void GiveUpLocked(int id, Pending& pending, DeliveryPool::Wakeup& wakeup) TSY_REQUIRES(mu_);
  // Fails the waiting callers and gives up on the asynchronous requests sent
  // (GiveUpLocked); every id stays reserved.
  void FailPendingLocked(DeliveryPool::Wakeup& wakeup) TSY_REQUIRES(mu_);
  // False when the threads could not be started.
  bool StartLinkLocked() TSY_REQUIRES(mu_);

  DeliveryPool& replies_;
  DeliveryPool& broadcasts_;
  const std::shared_ptr<HandlerTable> handlers_;
  const std::shared_ptr<DeliveryBudget> budget_;

  platform::Mutex mu_;  // taken before the pools' locks
  platform::CondVar changed_;  // an attempt ended, a synchronous send was settled, or the stop
  bool stopping_ TSY_GUARDED_BY(mu_) = false;
  bool quiet_ TSY_GUARDED_BY(mu_) = false;  // stopped for unload: no callback is queued any more
  unsigned long long serial_ TSY_GUARDED_BY(mu_) = 0;
  std::shared_ptr<Stream> stream_ TSY_GUARDED_BY(mu_);
  // The library has no log of its own: kept for a debugger and the test build's hook.
  std::string lastConnectFailure_ TSY_GUARDED_BY(mu_);
  unsigned long long attempts_ TSY_GUARDED_BY(mu_) = 0;
  bool attemptWanted_ TSY_GUARDED_BY(mu_) = false;
  std::unordered_map<int, Pending> pending_ TSY_GUARDED_BY(mu_);  // every reserved id
  std::thread link_ TSY_GUARDED_BY(mu_);
  platform::CondVar expiryWake_;  // a request was sent to an idle expiry thread, or the session stops
  bool expiryIdle_ TSY_GUARDED_BY(mu_) = false;  // the expiry thread sleeps with nothing due
  // The armed requests by the tick their limit passes.
  platform::DeadlineQueue<DueKey> deadlines_ TSY_GUARDED_BY(mu_);
  // A request found no room in deadlines_: the passes walk pending_ until all are filed again.
  bool unfiled_ TSY_GUARDED_BY(mu_) = false;
  std::thread expiry_ TSY_GUARDED_BY(mu_);

  // One frame at a time on the stream: the writer holds the turn. A writer queued
  // behind a stuck one gives up within its own limit.
  platform::Mutex turnMutex_;
  platform::CondVar turnFree_;
  bool writing_ TSY_GUARDED_BY(turnMutex_) = false;
};

}  // namespace tsy::ipc
