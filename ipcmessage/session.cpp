#include "ipcmessage/session.h"

#include <algorithm>
#include <chrono>

#include "ipcmessage/stream.h"
#include "platform/tick.h"
#include "tessaly/ipc_message.h"

namespace tsy::ipc {

namespace {

constexpr uint32_t kFirstBackoffMs = 100;
constexpr uint32_t kMaxBackoffMs = 2000;
// Waits for a reply re-read the tick count this often, so a moved test clock is seen.
constexpr uint32_t kWaitSliceMs = 50;
// A completion notice is written within the time a send of the library's user may take.
constexpr uint32_t kNoticeWriteLimitMs = 20000;

bool Expired(uint32_t sent, uint32_t limit) { return static_cast<uint32_t>(platform::TickCount() - sent) > limit; }

}  // namespace

void HandlerTable::Set(int type, Handler handler) {
  std::lock_guard<std::mutex> lock(mu_);
  handlers_[type] = std::move(handler);
}

HandlerTable::Handler HandlerTable::Find(int type) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = handlers_.find(type);
  return it == handlers_.end() ? Handler() : it->second;
}

Session::Session(DeliveryPool& replies, DeliveryPool& broadcasts, std::shared_ptr<HandlerTable> handlers)
    : replies_(replies), broadcasts_(broadcasts), handlers_(std::move(handlers)) {}

Session::~Session() {
  // Only a stop that did not wait leaves the thread running, and it was detached.
  if (link_.joinable()) link_.detach();
}

void Session::StartLinkLocked() {
  if (!link_.joinable() && !stopping_) link_ = std::thread([self = shared_from_this()] { self->LinkLoop(); });
}

void Session::Kick() {
  std::lock_guard<std::mutex> lock(mu_);
  StartLinkLocked();
}

std::shared_ptr<Stream> Session::ConnectionLocked(std::unique_lock<std::mutex>& lock) {
  if (stopping_ || stream_) return stream_;
  // Not connected: have the link thread try now rather than at the end of its
  // back-off, and wait for that one attempt (a connect does not block for long).
  StartLinkLocked();
  const unsigned long long target = attempts_ + 1;
  attempt_wanted_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return stopping_ || stream_ || attempts_ >= target; });
  return stopping_ ? nullptr : stream_;
}

bool Session::Write(const std::shared_ptr<Stream>& stream, const Frame& frame, uint32_t sent, uint32_t limit_ms) {
  {
    std::unique_lock<std::mutex> lock(turn_mu_);
    while (writing_) {
      if (Expired(sent, limit_ms)) return false;
      turn_free_.wait_for(lock, std::chrono::milliseconds(kWaitSliceMs));
    }
    writing_ = true;
  }
  struct TurnEnd {
    Session& session;
    ~TurnEnd() {
      {
        std::lock_guard<std::mutex> lock(session.turn_mu_);
        session.writing_ = false;
      }
      session.turn_free_.notify_one();
    }
  } turn_end{*this};
  const uint32_t spent = platform::TickCount() - sent;
  if (spent > limit_ms) return false;
  if (WriteFrame(*stream, frame, limit_ms - spent)) return true;
  // Perhaps part of a frame went out: the stream is done. Senders from now on wait
  // for the link thread's next connection rather than fail on this one.
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stream_ == stream) stream_.reset();
  }
  stream->Shutdown();
  return false;
}

std::shared_ptr<Stream> Session::Register(int id, Pending pending) {
  // One lock for finding the connection and entering the request: every send
  // takes it, and so does the reader for every reply.
  std::unique_lock<std::mutex> lock(mu_);
  std::shared_ptr<Stream> stream = ConnectionLocked(lock);
  if (!stream) return nullptr;
  // Requests nobody answered in time are forgotten here, so the table stays small;
  // a sweep a second keeps a send's cost from growing with the requests in flight.
  constexpr uint32_t kSweepIntervalMs = 1000;
  if (Expired(last_sweep_, kSweepIntervalMs)) {
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->second.callback && Expired(it->second.sent, it->second.limit))
        it = pending_.erase(it);
      else
        ++it;
    }
    last_sweep_ = platform::TickCount();
  }
  auto same = pending_.find(id);
  if (same != pending_.end()) {
    if (!same->second.callback || !Expired(same->second.sent, same->second.limit)) return nullptr;  // in flight
    pending_.erase(same);
  }
  pending_.emplace(id, std::move(pending));
  return stream;
}

void Session::Unregister(int id) {
  std::lock_guard<std::mutex> lock(mu_);
  pending_.erase(id);
}

bool Session::Call(int type, int id, std::string text, uint32_t limit_ms, std::string* reply) {
  if (text.size() > kMaxPayload) return false;
  auto waiter = std::make_shared<Waiter>();
  const uint32_t sent = platform::TickCount();
  std::shared_ptr<Stream> stream = Register(id, Pending{sent, limit_ms, nullptr, waiter});
  if (!stream) return false;
  if (!Write(stream, Frame{FrameKind::kRequest, type, id, std::move(text)}, sent, limit_ms)) {
    Unregister(id);
    return false;
  }
  std::unique_lock<std::mutex> lock(mu_);
  while (!waiter->done) {
    uint32_t elapsed = platform::TickCount() - sent;
    if (elapsed > limit_ms) {
      pending_.erase(id);
      return false;
    }
    uint64_t slice = std::min<uint64_t>(uint64_t{limit_ms} - elapsed + 1, kWaitSliceMs);
    changed_.wait_for(lock, std::chrono::milliseconds(slice));
  }
  if (waiter->ok) *reply = std::move(waiter->reply);
  return waiter->ok;
}

bool Session::Post(int type, int id, std::string text, uint32_t limit_ms, IPCCallBack* callback) {
  if (text.size() > kMaxPayload) return false;
  const uint32_t sent = platform::TickCount();
  std::shared_ptr<Stream> stream = Register(id, Pending{sent, limit_ms, callback, nullptr});
  if (!stream) return false;
  if (!Write(stream, Frame{FrameKind::kRequest, type, id, std::move(text)}, sent, limit_ms)) {
    // Nothing went out: the caller keeps the object, so no delivery may remain.
    Unregister(id);
    return false;
  }
  return true;
}

void Session::Complete(int id) {
  std::shared_ptr<Stream> stream;
  {
    // Under mu_ the reader cannot be between taking the request and queueing its
    // delivery, so after this no delivery of `id` can begin.
    std::lock_guard<std::mutex> lock(mu_);
    pending_.erase(id);
    replies_.Cancel(id);
    stream = stream_;
  }
  replies_.WaitNotRunning(id);
  if (stream)
    Write(stream, Frame{FrameKind::kComplete, 0, id, std::string()}, platform::TickCount(), kNoticeWriteLimitMs);
}

void Session::Stop(bool wait) {
  std::thread link;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
    if (stream_) stream_->Shutdown();
    ForgetPending();
    changed_.notify_all();
    link.swap(link_);
  }
  if (!link.joinable()) return;
  if (wait && link.get_id() != std::this_thread::get_id())
    link.join();
  else
    link.detach();
}

void Session::ForgetPending() {
  for (auto& [id, pending] : pending_) {
    if (pending.waiter) pending.waiter->done = true;  // ok stays false
  }
  pending_.clear();
  changed_.notify_all();
}

void Session::LinkLoop() {
  uint32_t backoff = kFirstBackoffMs;
  std::unique_lock<std::mutex> lock(mu_);
  while (!stopping_) {
    lock.unlock();
    bool named = false;
    std::string endpoint = ServiceEndpoint(&named);
    std::string why;
    std::shared_ptr<Stream> stream = ConnectToService(endpoint, named, &why);
    lock.lock();
    ++attempts_;
    attempt_wanted_ = false;
    changed_.notify_all();
    if (stopping_) break;
    if (stream) {
      stream_ = stream;
      changed_.notify_all();
      lock.unlock();
      size_t frames = ReadLoop(*stream);
      lock.lock();
      stream_.reset();
      stream->Shutdown();
      // Replies to what was sent on that connection can no longer come.
      ForgetPending();
      // A connection that carried nothing good (a service that accepts and drops,
      // or sends what we refuse) must not make us spin: the back-off keeps growing.
      if (frames > 0) backoff = kFirstBackoffMs;
      if (stopping_) break;
    }
    // A sender in need cuts the back-off short: it asks for one attempt now.
    changed_.wait_for(lock, std::chrono::milliseconds(backoff), [&] { return stopping_ || attempt_wanted_; });
    backoff = std::min(backoff * 2, kMaxBackoffMs);
  }
}

size_t Session::ReadLoop(Stream& stream) {
  size_t frames = 0;
  Frame frame;
  while (ReadFrame(stream, &frame) == ReadResult::kFrame) {
    ++frames;
    if (frame.kind == FrameKind::kReply)
      OnReply(frame);
    else if (frame.kind == FrameKind::kBroadcast)
      OnBroadcast(frame);
    // Requests and completion notices are the service's to receive: dropped.
  }
  return frames;
}

void Session::OnReply(Frame& frame) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = pending_.find(frame.id);
  if (it == pending_.end()) return;  // unknown, late, completed or answered already
  Pending pending = std::move(it->second);
  pending_.erase(it);
  if (Expired(pending.sent, pending.limit)) {
    if (pending.waiter) pending.waiter->done = true;
    changed_.notify_all();
    return;
  }
  if (pending.waiter) {
    pending.waiter->done = true;
    pending.waiter->ok = true;
    pending.waiter->reply = std::move(frame.payload);
    changed_.notify_all();
    return;
  }
  IPCCallBack* callback = pending.callback;
  replies_.Post(frame.id, [callback, text = std::move(frame.payload)]() mutable { callback->OnReply(text); });
}

void Session::OnBroadcast(Frame& frame) {
  HandlerTable::Handler handler = handlers_->Find(frame.type);
  if (!handler) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (stopping_) return;
  // A full queue (the handler stuck while the service keeps sending) drops the newest.
  broadcasts_.Post(DeliveryPool::kNoKey, [handler = std::move(handler), type = frame.type,
                                          text = std::move(frame.payload)] { handler(type, text); });
}

}  // namespace tsy::ipc
