#include "service-stub/server.h"

#include <algorithm>
#include <chrono>

#include "ipcmessage/stream.h"
#include "service-stub/listener.h"

namespace tsy::stub {

namespace {

// A client that stops reading is let go after this long.
constexpr uint32_t kWriteLimitMs = 20000;

}  // namespace

struct StubServer::Connection {
  explicit Connection(std::unique_ptr<ipc::Stream> s) : stream(std::move(s)) {}

  std::shared_ptr<ipc::Stream> Get() {
    std::lock_guard<std::mutex> lock(mu);
    return stream;
  }
  bool Send(const std::string& bytes) {
    std::shared_ptr<ipc::Stream> s = Get();
    std::lock_guard<std::mutex> lock(write_mu);
    return s && s->WriteAll(bytes.data(), bytes.size(), kWriteLimitMs);
  }
  void Shutdown() {
    if (auto s = Get()) s->Shutdown();
  }
  // Closes the stream once no writer holds it, so the client sees the end (a pipe
  // ends only when its handle is closed).
  void Close() {
    std::shared_ptr<ipc::Stream> s;
    {
      std::lock_guard<std::mutex> lock(mu);
      s.swap(stream);
    }
    if (s) s->Shutdown();
  }

  std::mutex mu;  // guards stream
  std::shared_ptr<ipc::Stream> stream;
  std::mutex write_mu;  // one frame at a time
  std::thread thread;
  bool finished = false;  // guarded by the server's mu_
};

// Delayed actions, on one thread, in due order.
struct StubServer::Timer {
  using Clock = std::chrono::steady_clock;

  Timer() : thread([this] { Run(); }) {}
  ~Timer() {
    {
      std::lock_guard<std::mutex> lock(mu);
      stopping = true;
    }
    changed.notify_all();
    thread.join();
  }

  void Add(uint32_t delay_ms, std::function<void()> action) {
    std::lock_guard<std::mutex> lock(mu);
    due.emplace(Clock::now() + std::chrono::milliseconds(delay_ms), std::move(action));
    changed.notify_all();
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mu);
    while (!stopping) {
      if (due.empty()) {
        changed.wait(lock);
        continue;
      }
      auto next = due.begin();
      if (changed.wait_until(lock, next->first) == std::cv_status::no_timeout) continue;
      std::function<void()> action = std::move(next->second);
      due.erase(next);
      lock.unlock();
      action();
      lock.lock();
    }
  }

  std::mutex mu;
  std::condition_variable changed;
  std::multimap<Clock::time_point, std::function<void()>> due;
  bool stopping = false;
  std::thread thread;
};

StubServer::StubServer(std::string endpoint) : endpoint_(std::move(endpoint)) {}

StubServer::~StubServer() { Stop(); }

void StubServer::SetResponder(Responder responder) { responder_ = std::move(responder); }
void StubServer::SetObserver(Observer observer) { observer_ = std::move(observer); }
void StubServer::SetOnConnect(std::function<void()> on_connect) { on_connect_ = std::move(on_connect); }

bool StubServer::Start(std::string* why) {
  listener_ = Listen(endpoint_, why);
  if (!listener_) return false;
  timer_ = std::make_unique<Timer>();
  accept_thread_ = std::thread(&StubServer::AcceptLoop, this);
  return true;
}

void StubServer::Stop() {
  if (!listener_) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  listener_->Close();
  accept_thread_.join();
  timer_.reset();  // no scheduled reply may run past this point
  std::list<std::shared_ptr<Connection>> connections;
  {
    std::lock_guard<std::mutex> lock(mu_);
    connections.swap(connections_);
  }
  for (auto& c : connections) c->Shutdown();
  for (auto& c : connections)
    if (c->thread.joinable()) c->thread.join();
  listener_.reset();
}

void StubServer::ReapLocked(std::vector<std::thread>* done) {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if ((*it)->finished) {
      done->push_back(std::move((*it)->thread));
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
      std::lock_guard<std::mutex> lock(mu_);
      if (stopping_) break;
      ReapLocked(&done);
      connections_.push_back(connection);
      connection->thread = std::thread(&StubServer::ServeConnection, this, connection);
      ++accepted_;
    }
    changed_.notify_all();
    for (auto& t : done) t.join();
    if (on_connect_) on_connect_();
  }
}

void StubServer::ServeConnection(std::shared_ptr<Connection> connection) {
  ipc::Frame frame;
  std::shared_ptr<ipc::Stream> stream = connection->Get();
  while (ipc::ReadFrame(*stream, &frame) == ipc::ReadResult::kFrame) {
    Received received{frame.kind, frame.type, frame.id, std::move(frame.payload)};
    {
      std::lock_guard<std::mutex> lock(mu_);
      frames_.push_back(received);
      if (received.kind == ipc::FrameKind::kRequest) requesters_[received.id] = connection;
    }
    changed_.notify_all();
    if (observer_) observer_(received);
    Handle(connection, received);
  }
  stream.reset();
  connection->Close();
  std::lock_guard<std::mutex> lock(mu_);
  connection->finished = true;
}

void StubServer::Handle(const std::shared_ptr<Connection>& connection, const Received& frame) {
  if (frame.kind != ipc::FrameKind::kRequest || !responder_) return;
  Response response = responder_(frame);
  std::weak_ptr<Connection> weak = connection;
  auto answer = [this, weak, id = frame.id, type = frame.type, response] {
    auto target = weak.lock();
    if (target && response.reply)
      target->Send(ipc::EncodeFrame(ipc::Frame{ipc::FrameKind::kReply, type, id, *response.reply}));
    auto broadcast = [this, response] {
      for (const std::string& text : response.broadcasts) Broadcast(response.broadcast_type, text);
    };
    if (response.broadcast_delay_ms == 0)
      broadcast();
    else
      Schedule(response.broadcast_delay_ms, std::move(broadcast));
  };
  if (response.delay_ms == 0)
    answer();
  else
    Schedule(response.delay_ms, std::move(answer));
}

std::vector<std::shared_ptr<StubServer::Connection>> StubServer::Live() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::shared_ptr<Connection>> live;
  for (const auto& c : connections_)
    if (!c->finished) live.push_back(c);
  return live;
}

bool StubServer::Reply(int32_t id, const std::string& text) {
  std::shared_ptr<Connection> target;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = requesters_.find(id);
    if (it != requesters_.end()) target = it->second.lock();
  }
  return target && target->Send(ipc::EncodeFrame(ipc::Frame{ipc::FrameKind::kReply, 0x80034, id, text}));
}

void StubServer::Broadcast(int32_t type, const std::string& text) {
  SendRaw(ipc::EncodeFrame(ipc::Frame{ipc::FrameKind::kBroadcast, type, 0, text}));
}

void StubServer::SendRaw(const std::string& bytes) {
  for (auto& c : Live()) c->Send(bytes);
}

void StubServer::DropClients() {
  for (auto& c : Live()) c->Shutdown();
}

void StubServer::Schedule(uint32_t delay_ms, std::function<void()> action) {
  if (timer_) timer_->Add(delay_ms, std::move(action));
}

std::vector<Received> StubServer::Frames() const {
  std::lock_guard<std::mutex> lock(mu_);
  return frames_;
}

bool StubServer::WaitForFrames(size_t count, uint32_t limit_ms) const {
  std::unique_lock<std::mutex> lock(mu_);
  return changed_.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] { return frames_.size() >= count; });
}

bool StubServer::WaitForRequest(int32_t id, uint32_t limit_ms) const {
  std::unique_lock<std::mutex> lock(mu_);
  return changed_.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] {
    return std::any_of(frames_.begin(), frames_.end(),
                       [&](const Received& f) { return f.kind == ipc::FrameKind::kRequest && f.id == id; });
  });
}

bool StubServer::WaitForConnections(size_t count, uint32_t limit_ms) const {
  std::unique_lock<std::mutex> lock(mu_);
  return changed_.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] { return accepted_ >= count; });
}

}  // namespace tsy::stub
