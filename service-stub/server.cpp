#include "service-stub/server.h"

#include <chrono>

#include "service-stub/listener.h"

namespace tsy::stub {

namespace {

// A client that stops reading is let go after this long.
constexpr uint32_t kWriteLimitMs = 20000;
// Room for the many small frames a busy client sends between two reads.
constexpr size_t kReadBufferBytes = 64 * 1024;

}  // namespace

struct StubServer::Connection {
  explicit Connection(std::unique_ptr<ipc::Stream> s) : stream(std::move(s)) {}

  std::shared_ptr<ipc::Stream> CurrentStream() TSY_EXCLUDES(mu) {
    platform::MutexLock lock(mu);
    return stream;
  }
  bool Send(const std::string& bytes) TSY_EXCLUDES(mu, writeMutex) {
    std::shared_ptr<ipc::Stream> s = CurrentStream();
    platform::MutexLock lock(writeMutex);
    return s && s->WriteAll(bytes.data(), bytes.size(), kWriteLimitMs);
  }
  void Shutdown() {
    if (auto s = CurrentStream()) s->Shutdown();
  }
  // Closes the stream once no writer holds it, so the client sees the end (a pipe
  // ends only when its handle is closed).
  void Close() TSY_EXCLUDES(mu) {
    std::shared_ptr<ipc::Stream> s;
    {
      platform::MutexLock lock(mu);
      s.swap(stream);
    }
    if (s) s->Shutdown();
  }

  platform::Mutex mu;
  std::shared_ptr<ipc::Stream> stream TSY_GUARDED_BY(mu);
  platform::Mutex writeMutex;  // held for a whole frame, so frames never interleave
  std::thread thread;
  bool finished = false;  // guarded by the server's mu_
};

// Delayed actions, on one thread, in due order.
struct StubServer::Timer {
  using Clock = std::chrono::steady_clock;

  Timer() : thread([this] { Run(); }) {}
  ~Timer() {
    {
      platform::MutexLock lock(mu);
      stopping = true;
    }
    changed.SignalAll();
    thread.join();
  }

  void Add(uint32_t delayMs, std::function<void()> action) TSY_EXCLUDES(mu) {
    platform::MutexLock lock(mu);
    due.emplace(Clock::now() + std::chrono::milliseconds(delayMs), std::move(action));
    changed.SignalAll();
  }

  void Run() TSY_EXCLUDES(mu) {
    platform::MutexLock lock(mu);
    while (!stopping) {
      if (due.empty()) {
        // Bounded by the destructor, which sets `stopping` and wakes this.
        changed.Wait(mu);
        continue;
      }
      auto next = due.begin();
      if (changed.WaitUntil(mu, next->first)) continue;
      std::function<void()> action = std::move(next->second);
      due.erase(next);
      lock.Unlock();
      action();
      lock.Lock();
    }
  }

  platform::Mutex mu;
  platform::CondVar changed;  // an action was added, or the timer stops
  std::multimap<Clock::time_point, std::function<void()>> due TSY_GUARDED_BY(mu);
  bool stopping TSY_GUARDED_BY(mu) = false;
  std::thread thread;
};

StubServer::StubServer(std::string endpoint) : endpoint_(std::move(endpoint)) {}

StubServer::~StubServer() { Stop(); }

void StubServer::SetResponder(Responder responder) { responder_ = std::move(responder); }
void StubServer::SetObserver(Observer observer) { observer_ = std::move(observer); }
void StubServer::SetOnConnect(std::function<void()> onConnect) { onConnect_ = std::move(onConnect); }
void StubServer::SetRecording(bool record) { recording_ = record; }

bool StubServer::Start(std::string& why) {
  listener_ = Listen(endpoint_, why);
  if (!listener_) return false;
  timer_ = std::make_unique<Timer>();
  acceptThread_ = std::thread(&StubServer::AcceptLoop, this);
  return true;
}

void StubServer::Stop() {
  if (!listener_) return;
  {
    platform::MutexLock lock(mu_);
    stopping_ = true;
  }
  listener_->Close();
  acceptThread_.join();
  timer_.reset();  // no scheduled reply may run past this point
  std::list<std::shared_ptr<Connection>> connections;
  {
    platform::MutexLock lock(mu_);
    connections.swap(connections_);
  }
  for (auto& c : connections) c->Shutdown();
  for (auto& c : connections)
    if (c->thread.joinable()) c->thread.join();
  listener_.reset();
}

void StubServer::ReapLocked(std::vector<std::thread>& done) {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if ((*it)->finished) {
      done.push_back(std::move((*it)->thread));
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void StubServer::AcceptLoop() {
  while (std::unique_ptr<ipc::Stream> stream = listener_->Accept()) {
    auto connection = std::make_shared<Connection>(std::move(stream));
    std::vector<std::thread> done;
    {
      platform::MutexLock lock(mu_);
      if (stopping_) break;
      ReapLocked(done);
      connections_.push_back(connection);
      connection->thread = std::thread(&StubServer::ServeConnection, this, connection);
      ++accepted_;
    }
    changed_.SignalAll();
    for (auto& t : done) t.join();
    if (onConnect_) onConnect_();
  }
}

void StubServer::ServeConnection(std::shared_ptr<Connection> connection) {
  std::shared_ptr<ipc::Stream> stream = connection->CurrentStream();
  ipc::FrameReader reader(*stream, kReadBufferBytes);
  std::vector<ipc::Frame> read;
  std::vector<Received> frames;
  std::string out;
  // The frames before a bad or cut-short one are answered all the same.
  for (bool more = true; more;) {
    more = reader.ReadFramesThatCame(read) == ipc::ReadResult::kFrame;
    if (read.empty()) break;
    for (ipc::Frame& f : read) frames.push_back(Received{f.kind, f.type, f.id, std::move(f.payload)});
    read.clear();
    {
      platform::MutexLock lock(mu_);
      framesReceived_ += frames.size();
      for (const Received& f : frames) {
        if (f.kind != ipc::FrameKind::kRequest) continue;
        ++requestsReceived_;
        if (recording_) requesters_[f.id] = connection;
      }
      if (recording_) frames_.insert(frames_.end(), frames.begin(), frames.end());
    }
    changed_.SignalAll();
    for (const Received& f : frames) {
      if (observer_) observer_(f);
      RespondTo(connection, f, out);
    }
    if (!out.empty()) connection->Send(out);
    out.clear();
    frames.clear();
  }
  stream.reset();
  connection->Close();
  platform::MutexLock lock(mu_);
  connection->finished = true;
}

void StubServer::RespondTo(const std::shared_ptr<Connection>& connection, const Received& frame, std::string& out) {
  if (frame.kind != ipc::FrameKind::kRequest || !responder_) return;
  Response response = responder_(frame);
  if (response.delayMs == 0) {
    Deliver(connection.get(), frame.type, frame.id, response, out);
    return;
  }
  std::weak_ptr<Connection> weak = connection;
  Schedule(response.delayMs, [this, weak, id = frame.id, type = frame.type, response = std::move(response)]() mutable {
    auto target = weak.lock();
    std::string bytes;
    Deliver(target.get(), type, id, response, bytes);
    if (target && !bytes.empty()) target->Send(bytes);
  });
}

void StubServer::Deliver(Connection* target, int32_t type, int32_t id, Response& response, std::string& out) {
  if (target && response.reply) {
    std::string frame = ipc::EncodeFrame(ipc::Frame{ipc::FrameKind::kReply, type, id, std::move(*response.reply)});
    if (out.empty())
      out = std::move(frame);
    else
      out += frame;
  }
  if (response.broadcasts.empty()) return;
  if (target && !out.empty()) target->Send(out);
  out.clear();
  auto broadcast = [this, type = response.broadcastType, texts = std::move(response.broadcasts)] {
    for (const std::string& text : texts) Broadcast(type, text);
  };
  if (response.broadcastDelayMs == 0)
    broadcast();
  else
    Schedule(response.broadcastDelayMs, std::move(broadcast));
}

std::vector<std::shared_ptr<StubServer::Connection>> StubServer::LiveConnections() const {
  platform::MutexLock lock(mu_);
  std::vector<std::shared_ptr<Connection>> live;
  for (const auto& c : connections_)
    if (!c->finished) live.push_back(c);
  return live;
}

bool StubServer::Reply(int32_t id, const std::string& text) {
  std::shared_ptr<Connection> target;
  {
    platform::MutexLock lock(mu_);
    auto it = requesters_.find(id);
    if (it != requesters_.end()) target = it->second.lock();
  }
  return target && target->Send(ipc::EncodeFrame(ipc::Frame{ipc::FrameKind::kReply, 0x80034, id, text}));
}

void StubServer::Broadcast(int32_t type, const std::string& text) {
  SendRaw(ipc::EncodeFrame(ipc::Frame{ipc::FrameKind::kBroadcast, type, 0, text}));
}

void StubServer::SendRaw(const std::string& bytes) {
  for (auto& c : LiveConnections()) c->Send(bytes);
}

void StubServer::DropClients() {
  for (auto& c : LiveConnections()) c->Shutdown();
}

void StubServer::Schedule(uint32_t delayMs, std::function<void()> action) {
  if (timer_) timer_->Add(delayMs, std::move(action));
}

std::vector<Received> StubServer::Frames() const {
  platform::MutexLock lock(mu_);
  return frames_;
}

size_t StubServer::RequestsReceived() const {
  platform::MutexLock lock(mu_);
  return requestsReceived_;
}

bool StubServer::HasRequestLocked(int32_t id) const {
  for (const Received& f : frames_)
    if (f.kind == ipc::FrameKind::kRequest && f.id == id) return true;
  return false;
}

bool StubServer::WaitForFrames(size_t count, uint32_t limitMs) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  platform::MutexLock lock(mu_);
  while (framesReceived_ < count)
    if (!changed_.WaitUntil(mu_, end)) return framesReceived_ >= count;
  return true;
}

bool StubServer::WaitForRequest(int32_t id, uint32_t limitMs) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  platform::MutexLock lock(mu_);
  while (!HasRequestLocked(id))
    if (!changed_.WaitUntil(mu_, end)) return HasRequestLocked(id);
  return true;
}

bool StubServer::WaitForConnections(size_t count, uint32_t limitMs) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  platform::MutexLock lock(mu_);
  while (accepted_ < count)
    if (!changed_.WaitUntil(mu_, end)) return accepted_ >= count;
  return true;
}

}  // namespace tsy::stub
