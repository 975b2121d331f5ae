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

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ipcmessage/delivery_budget.h"
#include "ipcmessage/delivery_pool.h"
#include "ipcmessage/wire_format.h"

class IPCCallBack;

namespace tsy::ipc {

class Stream;

// The broadcast handlers, kept across starts and stops.
class HandlerTable {
 public:
  // The text is the delivery's own, for the handler to use in place.
  using Handler = std::function<void(int type, std::string& text)>;
  void Set(int type, Handler handler);
  // A copy of the handler of `type`; empty when there is none.
  Handler Find(int type) const;

 private:
  mutable std::mutex mu_;
  std::map<int, Handler> handlers_;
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
  void Kick();
  // Sends a request and waits at most `limit_ms` for its reply.
  bool Call(int type, int id, std::string text, uint32_t limit_ms, std::string* reply);
  // Sends a request whose reply, or the give-up on it, goes to `callback` on the
  // reply pool. False: nothing was sent and nothing will reach `callback`.
  bool Post(int type, int id, std::string text, uint32_t limit_ms, IPCCallBack* callback);
  // Frees the id of asynchronous request `id` and cancels its reply if not yet
  // delivered; nothing when no such request holds the id. The caller then waits for
  // a delivery of `id` that is running and calls Notify.
  bool Release(int id);
  // Tells the service that request `id` is over.
  void Notify(int id);
  // Disconnects and fails the waiting callers: with `give_up` the asynchronous
  // requests still due are given up on (their give-ups queued on the reply pool),
  // without it they are forgotten and no callback is queued any more. Then joins
  // the link and expiry threads, or with `wait` false leaves them to end on their
  // own. The ids stay reserved (see Reserved).
  void Stop(bool wait, bool give_up);
  // The ids asynchronous requests still hold, for the next session.
  std::vector<int> Reserved();

 private:
  struct Waiter {
    bool done = false;
    bool ok = false;
    std::string reply;
  };
  struct Pending {
    Pending(uint32_t sent_at, uint32_t limit_ms, IPCCallBack* cb, std::shared_ptr<Waiter> w)
        : sent(sent_at), limit(limit_ms), callback(cb), waiter(std::move(w)) {}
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
    bool early_seen = false;
    std::shared_ptr<Delivery> early;
  };
  // The live connection, connecting first when there is none; `lock` holds mu_.
  // Null once `limit_ms` since `sent` passed without one.
  std::shared_ptr<Stream> ConnectionLocked(std::unique_lock<std::mutex>& lock, uint32_t sent, uint32_t limit_ms);
  // Writes within what is left of `limit_ms` since `sent`; a write that failed or
  // ran out of time drops the connection, which is then made again.
  bool Write(const std::shared_ptr<Stream>& stream, const Frame& frame, uint32_t sent, uint32_t limit_ms);
  // Enters request `id` and returns the connection to send it on; null when there
  // is none within the request's limit or `id` is reserved. `serial` names the entry.
  std::shared_ptr<Stream> Register(int id, Pending pending, unsigned long long* serial = nullptr);
  void Unregister(int id);
  void LinkLoop();
  void LinkLoopOnce();
  size_t ReadLoop(Stream& stream);  // the number of good frames read
  // `delivery` null: the reply was over the budget, its request fails.
  void OnReply(int id, std::shared_ptr<Delivery> delivery);
  void OnBroadcast(int type, HandlerTable::Handler handler, std::shared_ptr<Delivery> delivery);
  void ExpiryLoop();
  // With mu_ held: queues the reply (the give-up when `reply` is null) for the
  // callback of `pending`, which then holds none. False when the pool refused it:
  // the callback stays, for the expiry pass to give up on at its limit. Throws nothing.
  bool HandOnLocked(int id, Pending& pending, std::shared_ptr<Delivery> reply);
  // With mu_ held: gives up on `pending` (queues its empty reply), or after a
  // stop for unload only forgets it.
  void GiveUpLocked(int id, Pending& pending);
  // With mu_ held: fails the waiting callers and gives up on the asynchronous
  // requests sent (GiveUpLocked); every id stays reserved.
  void ForgetPending();
  // False when the threads could not be started.
  bool StartLinkLocked();

  DeliveryPool& replies_;
  DeliveryPool& broadcasts_;
  std::shared_ptr<HandlerTable> handlers_;
  std::shared_ptr<DeliveryBudget> budget_;

  std::mutex mu_;  // guards everything below; taken before the pools' locks
  std::condition_variable changed_;
  bool stopping_ = false;
  bool quiet_ = false;  // stopped for unload: no callback is queued any more
  unsigned long long serial_ = 0;
  std::shared_ptr<Stream> stream_;
  unsigned long long attempts_ = 0;
  bool attempt_wanted_ = false;
  std::unordered_map<int, Pending> pending_;  // every reserved id
  std::thread link_;
  std::condition_variable expiry_wake_;  // a request was sent, or the session stops
  std::thread expiry_;

  // One frame at a time on the stream: the writer holds the turn. A writer queued
  // behind a stuck one gives up within its own limit.
  std::mutex turn_mu_;
  std::condition_variable turn_free_;
  bool writing_ = false;
};

}  // namespace tsy::ipc
