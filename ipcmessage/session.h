// One start of the client: its connection to the service (made lazily, made again
// after a loss with a capped back-off), the requests waiting for replies, and the
// link thread that connects and reads.
//
// A request's id is reserved from its send on: a synchronous one until its send
// returns, an asynchronous one until its completion notice, whatever became of its
// reply (answered, too late, its connection lost, the client stopped). A send with
// a reserved id is refused, so a notice can only ever reach the request it names.
//
// The link thread runs no client code: replies and broadcasts are handed to the
// delivery pools, so a stop may always join it.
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

#include "ipcmessage/delivery_pool.h"
#include "ipcmessage/wire_format.h"

class IPCCallBack;

namespace tsy::ipc {

class Stream;

// The broadcast handlers, kept across starts and stops.
class HandlerTable {
 public:
  using Handler = std::function<void(int type, const std::string& text)>;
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
          const std::vector<int>& reserved = {});
  ~Session();

  // Starts the link thread if it is not running yet; does not wait for it.
  void Kick();
  // Sends a request and waits at most `limit_ms` for its reply.
  bool Call(int type, int id, std::string text, uint32_t limit_ms, std::string* reply);
  // Sends a request whose reply goes to `callback` on the reply pool.
  bool Post(int type, int id, std::string text, uint32_t limit_ms, IPCCallBack* callback);
  // Frees the id of asynchronous request `id` and cancels its reply if not yet
  // delivered; nothing when no such request holds the id. The caller then waits for
  // a delivery of `id` that is running and calls Notify.
  bool Release(int id);
  // Tells the service that request `id` is over.
  void Notify(int id);
  // Disconnects, fails the waiting callers, forgets their replies; then joins the
  // link thread, or with `wait` false leaves it to end on its own. The ids stay
  // reserved (see Reserved).
  void Stop(bool wait = true);
  // The ids asynchronous requests still hold, for the next session.
  std::vector<int> Reserved();

 private:
  struct Waiter {
    bool done = false;
    bool ok = false;
    std::string reply;
  };
  struct Pending {
    uint32_t sent;
    uint32_t limit;
    // Asynchronous sends; null once nothing more may be delivered to it (its reply
    // was handed on, or can no longer come) while the id waits for its notice.
    IPCCallBack* callback;
    std::shared_ptr<Waiter> waiter;  // synchronous sends
  };

  // The live connection, connecting first when there is none; `lock` holds mu_.
  // Null once `limit_ms` since `sent` passed without one.
  std::shared_ptr<Stream> ConnectionLocked(std::unique_lock<std::mutex>& lock, uint32_t sent, uint32_t limit_ms);
  // Writes within what is left of `limit_ms` since `sent`; a write that failed or
  // ran out of time drops the connection, which is then made again.
  bool Write(const std::shared_ptr<Stream>& stream, const Frame& frame, uint32_t sent, uint32_t limit_ms);
  // Enters request `id` and returns the connection to send it on; null when there
  // is none within the request's limit or `id` is reserved.
  std::shared_ptr<Stream> Register(int id, Pending pending);
  void Unregister(int id);
  void LinkLoop();
  size_t ReadLoop(Stream& stream);  // the number of good frames read
  void OnReply(Frame& frame);
  void OnBroadcast(Frame& frame);
  // With mu_ held: fails the waiting callers and drops the replies still due;
  // every id stays reserved.
  void ForgetPending();
  void StartLinkLocked();

  DeliveryPool& replies_;
  DeliveryPool& broadcasts_;
  std::shared_ptr<HandlerTable> handlers_;

  std::mutex mu_;  // guards everything below; taken before the pools' locks
  std::condition_variable changed_;
  bool stopping_ = false;
  std::shared_ptr<Stream> stream_;
  unsigned long long attempts_ = 0;
  bool attempt_wanted_ = false;
  std::unordered_map<int, Pending> pending_;  // every reserved id
  std::thread link_;

  // One frame at a time on the stream: the writer holds the turn. A writer queued
  // behind a stuck one gives up within its own limit.
  std::mutex turn_mu_;
  std::condition_variable turn_free_;
  bool writing_ = false;
};

}  // namespace tsy::ipc
