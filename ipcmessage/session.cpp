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

Session::Session(DeliveryPool& replies, DeliveryPool& broadcasts, std::shared_ptr<HandlerTable> handlers,
                 const std::vector<int>& reserved)
    : replies_(replies), broadcasts_(broadcasts), handlers_(std::move(handlers)) {
  for (int id : reserved) pending_.emplace(id, Pending{0, 0, nullptr, nullptr});
}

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

std::shared_ptr<Stream> Session::ConnectionLocked(std::unique_lock<std::mutex>& lock, uint32_t sent,
                                                  uint32_t limit_ms) {
  if (stopping_ || stream_) return stream_;
  // Not connected: have the link thread try now rather than at the end of its
  // back-off, and wait for that one attempt, within what is left of the limit.
  StartLinkLocked();
  const unsigned long long target = attempts_ + 1;
  attempt_wanted_ = true;
  changed_.notify_all();
  while (!stopping_ && !stream_ && attempts_ < target) {
    const uint32_t elapsed = platform::TickCount() - sent;
    if (elapsed > limit_ms) return nullptr;
    const uint64_t slice = std::min<uint64_t>(uint64_t{limit_ms} - elapsed + 1, kWaitSliceMs);
    changed_.wait_for(lock, std::chrono::milliseconds(slice));
  }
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
  std::shared_ptr<Stream> stream = ConnectionLocked(lock, pending.sent, pending.limit);
  if (!stream || !pending_.emplace(id, std::move(pending)).second) return nullptr;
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
    if (elapsed > limit_ms) break;
    uint64_t slice = std::min<uint64_t>(uint64_t{limit_ms} - elapsed + 1, kWaitSliceMs);
    changed_.wait_for(lock, std::chrono::milliseconds(slice));
  }
  // The entry is this call's own: its id was reserved for it until now.
  pending_.erase(id);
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

bool Session::Release(int id) {
  // Under mu_ the reader cannot be between taking the request and queueing its
  // delivery, so after this no delivery of `id` can begin.
  std::lock_guard<std::mutex> lock(mu_);
  auto it = pending_.find(id);
  // A synchronous send is never completed: its entry is its caller's to remove.
  if (it == pending_.end() || it->second.waiter) return false;
  pending_.erase(it);
  replies_.Cancel(id);
  return true;
}

void Session::Notify(int id) {
  std::shared_ptr<Stream> stream;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stream = stream_;
  }
  if (stream)
    Write(stream, Frame{FrameKind::kComplete, 0, id, std::string()}, platform::TickCount(), kNoticeWriteLimitMs);
}

std::vector<int> Session::Reserved() {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<int> ids;
  for (const auto& [id, pending] : pending_)
    if (!pending.waiter) ids.push_back(id);
  return ids;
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
    pending.callback = nullptr;
  }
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
  if (it == pending_.end()) return;  // unknown, or completed
  Pending& pending = it->second;
  const bool late = Expired(pending.sent, pending.limit);
  if (pending.waiter) {
    if (pending.waiter->done) return;  // answered already
    pending.waiter->done = true;
    if (!late) {
      pending.waiter->ok = true;
      pending.waiter->reply = std::move(frame.payload);
    }
    changed_.notify_all();
    return;
  }
  IPCCallBack* callback = std::exchange(pending.callback, nullptr);
  if (!callback || late) return;  // answered already, or given up on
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
