#include "ipcmessage/session.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "ipcmessage/stream.h"
#include "platform/tick.h"
#include "tessaly/ipc_message.h"

namespace tsy::ipc {

namespace {

constexpr uint32_t kFirstBackoffMs = 100;
constexpr uint32_t kMaxBackoffMs = 2000;
// Waits for a reply re-read the tick count this often, so a moved test clock is seen.
constexpr uint32_t kWaitSliceMs = 50;
// The expiry pass with no request due: a send wakes it sooner.
constexpr uint32_t kIdleExpiryPassMs = 1000;
// A completion notice is written within the time a send of the library's user may take.
constexpr uint32_t kNoticeWriteLimitMs = 20000;
// The reader's buffer: a burst of replies is read in one go, while a large
// payload goes past it, straight into its delivery.
constexpr size_t kReadBufferBytes = 64u << 10;

bool ExpiredAt(uint32_t sent, uint32_t limit, uint32_t now) { return static_cast<uint32_t>(now - sent) > limit; }
bool Expired(uint32_t sent, uint32_t limit) { return ExpiredAt(sent, limit, platform::TickCount()); }

}  // namespace

void HandlerTable::Set(int type, Handler handler) {
  platform::MutexLock lock(mu_);
  handlers_[type] = std::move(handler);
}

HandlerTable::Handler HandlerTable::Find(int type) const {
  platform::MutexLock lock(mu_);
  auto it = handlers_.find(type);
  return it == handlers_.end() ? Handler() : it->second;
}

Session::Session(DeliveryPool& replies, DeliveryPool& broadcasts, std::shared_ptr<HandlerTable> handlers,
                 std::shared_ptr<DeliveryBudget> budget, const std::vector<int>& reserved)
    : replies_(replies), broadcasts_(broadcasts), handlers_(std::move(handlers)), budget_(std::move(budget)) {
  for (int id : reserved) pending_.emplace(id, Pending{0, 0, nullptr, nullptr});
}

Session::~Session() {
  // Only a stop that did not wait leaves the threads running, and they were detached.
  if (link_.joinable()) link_.detach();
  if (expiry_.joinable()) expiry_.detach();
}

bool Session::StartLinkLocked() {
  if (stopping_) return false;
  try {
    if (!expiry_.joinable()) expiry_ = std::thread([self = shared_from_this()] { self->ExpiryLoop(); });
    if (!link_.joinable()) link_ = std::thread([self = shared_from_this()] { self->LinkLoop(); });
  } catch (...) {
    // No thread to be had now: the sender fails, a later one tries again.
    return false;
  }
  return true;
}

void Session::StartLink() {
  platform::MutexLock lock(mu_);
  StartLinkLocked();
}

std::shared_ptr<Stream> Session::ConnectionLocked(uint32_t sent, uint32_t limitMs) {
  if (stopping_ || stream_) return stream_;
  // Not connected: have the link thread try now rather than at the end of its
  // back-off, and wait for that one attempt, within what is left of the limit.
  if (!StartLinkLocked()) return nullptr;
  const unsigned long long target = attempts_ + 1;
  attemptWanted_ = true;
  changed_.SignalAll();
  while (!stopping_ && !stream_ && attempts_ < target) {
    const uint32_t elapsed = platform::TickCount() - sent;
    if (elapsed > limitMs) return nullptr;
    const uint64_t slice = std::min<uint64_t>(uint64_t{limitMs} - elapsed + 1, kWaitSliceMs);
    changed_.WaitFor(mu_, std::chrono::milliseconds(slice));
  }
  return stopping_ ? nullptr : stream_;
}

bool Session::Write(const std::shared_ptr<Stream>& stream, const Frame& frame, uint32_t sent, uint32_t limitMs) {
  {
    platform::MutexLock lock(turnMutex_);
    while (writing_) {
      if (Expired(sent, limitMs)) return false;
      turnFree_.WaitFor(turnMutex_, std::chrono::milliseconds(kWaitSliceMs));
    }
    writing_ = true;
  }
  struct TurnEnd {
    Session& session;
    ~TurnEnd() {
      {
        platform::MutexLock lock(session.turnMutex_);
        session.writing_ = false;
      }
      session.turnFree_.Signal();
    }
  } turnEnd{*this};
  const uint32_t spent = platform::TickCount() - sent;
  if (spent > limitMs) return false;
  if (WriteFrame(*stream, frame, limitMs - spent)) return true;
  // Perhaps part of a frame went out: the stream is done. Senders from now on wait
  // for the link thread's next connection rather than fail on this one.
  {
    platform::MutexLock lock(mu_);
    if (stream_ == stream) stream_.reset();
  }
  stream->Shutdown();
  return false;
}

std::shared_ptr<Stream> Session::Register(int id, Pending pending, unsigned long long& serial) {
  // One lock for finding the connection and entering the request: every send
  // takes it, and so does the reader for every reply.
  platform::MutexLock lock(mu_);
  std::shared_ptr<Stream> stream = ConnectionLocked(pending.sent, pending.limit);
  pending.serial = ++serial_;
  if (!stream || !pending_.emplace(id, std::move(pending)).second) return nullptr;
  serial = serial_;
  return stream;
}

void Session::Unregister(int id) {
  platform::MutexLock lock(mu_);
  pending_.erase(id);
}

std::shared_ptr<Stream> Session::RegisterAndWrite(int type, int id, std::string text, Pending pending,
                                                  unsigned long long& serial) {
  if (text.size() > kMaxPayload) return nullptr;
  const uint32_t sent = pending.sent;
  const uint32_t limitMs = pending.limit;
  std::shared_ptr<Stream> stream = Register(id, std::move(pending), serial);
  if (!stream) return nullptr;
  if (!Write(stream, Frame{FrameKind::kRequest, type, id, std::move(text)}, sent, limitMs)) {
    // Nothing went out: the caller keeps its object, so no delivery may remain
    // (nor an early reply: a service answering half a request is not believed).
    Unregister(id);
    return nullptr;
  }
  return stream;
}

bool Session::Call(int type, int id, std::string text, uint32_t limitMs, std::string& reply) {
  auto waiter = std::make_shared<Waiter>();
  const uint32_t sent = platform::TickCount();
  unsigned long long serial = 0;
  if (!RegisterAndWrite(type, id, std::move(text), Pending{sent, limitMs, nullptr, waiter}, serial)) return false;
  platform::MutexLock lock(mu_);
  while (!waiter->done) {
    uint32_t elapsed = platform::TickCount() - sent;
    if (elapsed > limitMs) break;
    uint64_t slice = std::min<uint64_t>(uint64_t{limitMs} - elapsed + 1, kWaitSliceMs);
    changed_.WaitFor(mu_, std::chrono::milliseconds(slice));
  }
  // The entry is this call's own: its id was reserved for it until now.
  pending_.erase(id);
  if (waiter->ok) reply = std::move(waiter->reply);
  return waiter->ok;
}

bool Session::Post(int type, int id, std::string text, uint32_t limitMs, IPCCallBack* callback) {
  const uint32_t sent = platform::TickCount();
  unsigned long long serial = 0;
  std::shared_ptr<Stream> stream =
      RegisterAndWrite(type, id, std::move(text), Pending{sent, limitMs, callback, nullptr}, serial);
  if (!stream) return false;
  DeliveryPool::Wakeup wakeup(replies_);  // sent after the unlock
  platform::MutexLock lock(mu_);
  auto it = pending_.find(id);
  // Gone or taken again: its notice came before this returned.
  if (it == pending_.end() || it->second.serial != serial) return true;
  Pending& pending = it->second;
  pending.written = true;
  if (pending.callback) {
    if (pending.earlySeen) {
      QueueReplyLocked(id, pending, Expired(sent, limitMs) ? nullptr : std::move(pending.early), wakeup);
    } else if (stopping_ || stream_ != stream) {
      // The connection it went out on is gone (the loss skipped this unwritten
      // request), so no reply can come.
      GiveUpLocked(id, pending, wakeup);
    }
  }
  if (Armed(pending)) FileDeadlineLocked(id, pending, platform::TickCount());
  // Only an expiry thread asleep with nothing due needs the wake: one that passes
  // every slice finds this request at its next pass, and waking it for every send
  // would cost each send a wake-up and the session lock a contender.
  if (expiryIdle_) {
    expiryIdle_ = false;
    expiryWake_.Signal();
  }
  return true;
}

Session::Pending* Session::ArmedLocked(const DueKey& key) {
  auto it = pending_.find(key.id);
  return it != pending_.end() && it->second.serial == key.serial && Armed(it->second) ? &it->second : nullptr;
}

bool Session::FileDeadlineLocked(int id, const Pending& pending, uint32_t now) {
  try {
    deadlines_.Push(DueKey{pending.serial, id}, pending.sent, pending.limit, now);
    return true;
  } catch (...) {
    unfiled_ = true;
    return false;
  }
}

bool Session::QueueReplyLocked(int id, Pending& pending, std::shared_ptr<Delivery> reply,
                               DeliveryPool::Wakeup& wakeup) {
  IPCCallBack* callback = pending.callback;
  bool queued = false;
  try {
    if (reply)
      queued = replies_.Post(
          id, [callback, reply = std::move(reply)] { callback->OnReply(reply->text); }, wakeup);
    else
      queued = replies_.Post(
          id,
          [callback] {
            std::string none;
            callback->OnReply(none);
          },
          wakeup);
  } catch (...) {
    // The task could not be made (out of memory): as a refusal.
  }
  if (queued) pending.callback = nullptr;
  return queued;
}

void Session::GiveUpLocked(int id, Pending& pending, DeliveryPool::Wakeup& wakeup) {
  if (quiet_)
    pending.callback = nullptr;
  else
    QueueReplyLocked(id, pending, nullptr, wakeup);
}

bool Session::ReleaseId(int id) {
  // Under mu_ the reader cannot be between taking the request and queueing its
  // delivery, so after this no delivery of `id` can begin.
  platform::MutexLock lock(mu_);
  auto it = pending_.find(id);
  // A synchronous send is never completed: its entry is its caller's to remove.
  if (it == pending_.end() || it->second.waiter) return false;
  pending_.erase(it);
  replies_.Cancel(id);
  return true;
}

void Session::SendCompletionNotice(int id) {
  std::shared_ptr<Stream> stream;
  {
    platform::MutexLock lock(mu_);
    stream = stream_;
  }
  if (stream)
    Write(stream, Frame{FrameKind::kComplete, 0, id, std::string()}, platform::TickCount(), kNoticeWriteLimitMs);
}

std::string Session::LastConnectFailure() {
  platform::MutexLock lock(mu_);
  return lastConnectFailure_;
}

std::vector<int> Session::ReservedIds() {
  platform::MutexLock lock(mu_);
  std::vector<int> ids;
  for (const auto& [id, pending] : pending_)
    if (!pending.waiter) ids.push_back(id);
  return ids;
}

void Session::Stop(bool wait, bool giveUp) {
  std::thread link, expiry;
  DeliveryPool::Wakeup wakeup(replies_);
  {
    platform::MutexLock lock(mu_);
    stopping_ = true;
    quiet_ = !giveUp;
    if (stream_) stream_->Shutdown();
    FailPendingLocked(wakeup);
    changed_.SignalAll();
    expiryWake_.SignalAll();
    link.swap(link_);
    expiry.swap(expiry_);
  }
  wakeup.Send();
  // Neither thread runs client code, so joining them is bounded.
  for (std::thread* t : {&link, &expiry}) {
    if (!t->joinable()) continue;
    if (wait && t->get_id() != std::this_thread::get_id())
      t->join();
    else
      t->detach();
  }
}

void Session::FailPendingLocked(DeliveryPool::Wakeup& wakeup) {
  for (auto& [id, pending] : pending_) {
    if (pending.waiter) pending.waiter->done = true;  // ok stays false
    // One not yet written is its sender's to settle once its write returned.
    if (pending.callback && pending.written) GiveUpLocked(id, pending, wakeup);
  }
  changed_.SignalAll();
}

void Session::ExpiryLoop() {
  DeliveryPool::Wakeup wakeup(replies_);
  platform::MutexLock lock(mu_);
  while (!stopping_) {
    const bool due = ExpirePassLocked(platform::TickCount(), wakeup);
    // Under mu_, as on the other paths that give up: they are rare, and the wait
    // below must not miss a stop.
    wakeup.Send();
    // In slices re-reading the tick count, so a moved test clock is seen; with
    // nothing due, until a send or the stop wakes it (or a long pass goes by).
    expiryIdle_ = !due;
    expiryWake_.WaitFor(mu_, std::chrono::milliseconds(due ? kWaitSliceMs : kIdleExpiryPassMs));
    expiryIdle_ = false;
  }
}

bool Session::ExpirePassLocked(uint32_t now, DeliveryPool::Wakeup& wakeup) {
  // Filed afresh when entries of ended requests crowd the queue, or when one
  // found no room (then, for what still finds none, the pass looks at each).
  if (unfiled_ || deadlines_.Crowded(pending_.size())) {
    deadlines_.Clear();
    unfiled_ = false;
    for (auto& [id, pending] : pending_)
      if (Armed(pending) && !FileDeadlineLocked(id, pending, now) && ExpiredAt(pending.sent, pending.limit, now))
        QueueReplyLocked(id, pending, nullptr, wakeup);
  }
  const uint64_t at = deadlines_.Extend(now);
  DueKey key{};
  while (deadlines_.TakeDue(at, key)) {
    Pending* pending = ArmedLocked(key);
    if (!pending) continue;
    // QueueReplyLocked throws nothing: a give-up it could not queue is tried on a later pass.
    if (!ExpiredAt(pending->sent, pending->limit, now) || !QueueReplyLocked(key.id, *pending, nullptr, wakeup))
      deadlines_.Refile(key, pending->sent, pending->limit, now);
  }
  // The front holds the earliest limit of all: once it is an armed request's,
  // one may still pass its limit; an empty queue means none can.
  while (deadlines_.Front(key)) {
    if (ArmedLocked(key)) return true;
    deadlines_.PopFront();
  }
  return unfiled_;
}

void Session::LinkLoop() {
  for (;;) {
    try {
      LinkLoopOnce();
      return;
    } catch (...) {
      // Out of memory or threads outside the reading (the endpoint's name, a
      // connect): the connection, if any, is treated as broken, and after a pause
      // the loop goes on.
    }
    DeliveryPool::Wakeup wakeup(replies_);
    platform::MutexLock lock(mu_);
    if (stream_) {
      stream_->Shutdown();
      stream_.reset();
      FailPendingLocked(wakeup);
      wakeup.Send();
    }
    ++attempts_;
    attemptWanted_ = false;
    changed_.SignalAll();
    const auto pauseEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMaxBackoffMs);
    while (!stopping_ && changed_.WaitUntil(mu_, pauseEnd)) {
    }
    if (stopping_) return;
  }
}

void Session::LinkLoopOnce() {
  uint32_t backoff = kFirstBackoffMs;
  DeliveryPool::Wakeup wakeup(replies_);
  platform::MutexLock lock(mu_);
  while (!stopping_) {
    lock.Unlock();
    bool named = false;
    std::string endpoint = ServiceEndpoint(named);
    std::string why;
    std::shared_ptr<Stream> stream = ConnectToService(endpoint, named, why);
    lock.Lock();
    // Before the attempt counts, so a sender it fails finds the reason kept.
    if (!stream) lastConnectFailure_.swap(why);
    ++attempts_;
    attemptWanted_ = false;
    changed_.SignalAll();
    if (stopping_) break;
    if (stream) {
      stream_ = stream;
      changed_.SignalAll();
      lock.Unlock();
      size_t frames = ReadLoop(*stream);
      lock.Lock();
      if (stream_ == stream) stream_.reset();
      stream->Shutdown();
      // Replies to what was sent on that connection can no longer come.
      FailPendingLocked(wakeup);
      wakeup.Send();
      // A connection that carried nothing good (a service that accepts and drops,
      // or sends what we refuse) must not make us spin: the back-off keeps growing.
      if (frames > 0) backoff = kFirstBackoffMs;
      if (stopping_) break;
    }
    // A sender in need cuts the back-off short: it asks for one attempt now.
    const auto backoffEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(backoff);
    while (!stopping_ && !attemptWanted_ && changed_.WaitUntil(mu_, backoffEnd)) {
    }
    backoff = std::min(backoff * 2, kMaxBackoffMs);
  }
}

size_t Session::ReadLoop(Stream& stream) {
  size_t frames = 0;
  try {
    FrameReader reader(stream, kReadBufferBytes);
    for (;;) {
      FrameHeader header;
      if (reader.ReadHeader(header) != ReadResult::kFrame) break;
      ++frames;
      HandlerTable::Handler handler;
      if (header.kind == FrameKind::kBroadcast) handler = handlers_->Find(header.type);
      // Requests and completion notices are the service's to receive, and
      // broadcasts nobody handles go nowhere: read past, never allocated.
      if (header.kind != FrameKind::kReply && !handler) {
        if (!reader.SkipPayload(header.length)) break;
        continue;
      }
      // The bytes are taken from the budget before they are allocated.
      auto delivery = std::make_shared<Delivery>();
      if (budget_->TryReserve(header.length)) {
        delivery->budget = budget_;
        delivery->bytes = header.length;
      } else {
        delivery.reset();
        if (!reader.SkipPayload(header.length)) break;
      }
      if (delivery && !reader.ReadPayload(header.length, delivery->text)) break;
      if (header.kind == FrameKind::kReply)
        OnReply(header.id, std::move(delivery));
      else if (delivery)
        OnBroadcast(header.type, std::move(handler), std::move(delivery));
      else
        CountDroppedBroadcast();
    }
  } catch (...) {
    // Out of memory (a handler's copy, a delivery): the connection is treated as
    // broken, and made again.
  }
  return frames;
}

void Session::OnReply(int id, std::shared_ptr<Delivery> delivery) {
  // The reader's busiest path: the delivery's thread is woken once mu_ is
  // released, so neither the reader nor that thread waits on the other.
  DeliveryPool::Wakeup wakeup(replies_);
  platform::MutexLock lock(mu_);
  auto it = pending_.find(id);
  if (it == pending_.end()) return;  // unknown, or completed
  Pending& pending = it->second;
  const bool late = Expired(pending.sent, pending.limit);
  if (pending.waiter) {
    if (pending.waiter->done) return;  // answered already
    pending.waiter->done = true;
    if (!late && delivery) {
      pending.waiter->ok = true;
      pending.waiter->reply = std::move(delivery->text);
    }
    changed_.SignalAll();
    return;
  }
  if (!pending.callback) return;  // answered already, or given up on
  if (!pending.written) {
    // Answered before its send returned: the sender hands it on.
    if (!pending.earlySeen) {
      pending.earlySeen = true;
      pending.early = std::move(delivery);
    }
    return;
  }
  // Too late, or over the budget: given up on.
  QueueReplyLocked(id, pending, late ? nullptr : std::move(delivery), wakeup);
}

void Session::OnBroadcast(int type, HandlerTable::Handler handler, std::shared_ptr<Delivery> delivery) {
  // Made before the lock: making it may allocate, and so may throw.
  std::function<void()> task = [handler = std::move(handler), type, delivery = std::move(delivery)] {
    handler(type, delivery->text);
  };
  DeliveryPool::Wakeup wakeup(broadcasts_);  // sent after the unlock
  platform::MutexLock lock(mu_);
  if (stopping_) return;
  // A full queue (the handler stuck while the service keeps sending) drops the newest.
  if (!broadcasts_.Post(DeliveryPool::kNoKey, std::move(task), wakeup)) CountDroppedBroadcast();
}

}  // namespace tsy::ipc
