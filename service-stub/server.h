// The stand-in service: listens at an endpoint, counts (and, while recording,
// keeps) every frame it receives, and answers requests as its responder says.
// Tests drive it directly: scripted replies, delays, no reply, broadcasts and raw
// bytes on demand.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ipcmessage/wire_format.h"
#include "platform/mutex.h"
#include "platform/thread_annotations.h"

namespace tsy::stub {

class Listener;

struct Received {
  ipc::FrameKind kind;
  int32_t type;
  int32_t id;
  std::string text;
};

// What to do with one request.
struct Response {
  std::optional<std::string> reply;     // nullopt: no reply
  uint32_t delayMs = 0;                 // before the reply (and the broadcasts)
  std::vector<std::string> broadcasts;  // to every connected client, after the reply
  uint32_t broadcastDelayMs = 0;        // between the reply and the broadcasts
  int32_t broadcastType = 0x80035;
};

class StubServer {
 public:
  using Responder = std::function<Response(const Received& request)>;
  using Observer = std::function<void(const Received& frame)>;

  explicit StubServer(std::string endpoint);
  ~StubServer();
  StubServer(const StubServer&) = delete;
  StubServer& operator=(const StubServer&) = delete;

  // Set before Start. Without a responder no request is answered.
  void SetResponder(Responder responder);
  // Called on a connection's thread for every frame received, after it is recorded.
  void SetObserver(Observer observer);
  // Called once per accepted connection, on the accept thread.
  void SetOnConnect(std::function<void()> onConnect);
  // Set before Start; on unless turned off. Recording keeps every frame received
  // (Frames, WaitForRequest) and each request's connection by id (Reply); a
  // service under load turns it off and keeps nothing per frame but the counts.
  void SetRecording(bool record);

  // False, with the reason in `why`, when the endpoint cannot be claimed.
  bool Start(std::string& why);
  // Closes the endpoint and every connection; joins every thread of the server.
  void Stop() TSY_EXCLUDES(mu_);

  // Replies to request `id` on the connection it came from; false when that is
  // gone or was not recorded.
  bool Reply(int32_t id, const std::string& text) TSY_EXCLUDES(mu_);
  // To every connected client.
  void Broadcast(int32_t type, const std::string& text) TSY_EXCLUDES(mu_);
  void SendRaw(const std::string& bytes) TSY_EXCLUDES(mu_);
  // Closes every connection; the endpoint stays open for new ones.
  void DropClients() TSY_EXCLUDES(mu_);
  // Runs `action` on the server's timer thread after `delayMs` of real time.
  void Schedule(uint32_t delayMs, std::function<void()> action);

  // The frames received while recording.
  std::vector<Received> Frames() const TSY_EXCLUDES(mu_);
  // How many requests have been received, recorded or not.
  size_t RequestsReceived() const TSY_EXCLUDES(mu_);
  // Waits, at most `limitMs`, until `count` frames have been received.
  bool WaitForFrames(size_t count, uint32_t limitMs) const TSY_EXCLUDES(mu_);
  // Waits, at most `limitMs`, until a request of `id` has been received.
  bool WaitForRequest(int32_t id, uint32_t limitMs) const TSY_EXCLUDES(mu_);
  // Waits, at most `limitMs`, until `count` connections have been accepted in all.
  bool WaitForConnections(size_t count, uint32_t limitMs) const TSY_EXCLUDES(mu_);

 private:
  struct Connection;
  struct Timer;

  void AcceptLoop() TSY_EXCLUDES(mu_);
  void ServeConnection(std::shared_ptr<Connection> connection) TSY_EXCLUDES(mu_);
  // An immediate reply is appended to `out`, which the caller writes once for
  // every frame of one read; a delayed one is sent by the timer.
  void RespondTo(const std::shared_ptr<Connection>& connection, const Received& frame, std::string& out);
  // The reply appended to `out`, then `out` written if broadcasts follow it, so
  // every client sees them after the reply.
  void Deliver(Connection* target, int32_t type, int32_t id, Response& response, std::string& out);
  std::vector<std::shared_ptr<Connection>> LiveConnections() const TSY_EXCLUDES(mu_);
  void ReapLocked(std::vector<std::thread>& done) TSY_REQUIRES(mu_);
  // Whether a request of `id` is among the frames received.
  bool HasRequestLocked(int32_t id) const TSY_REQUIRES(mu_);

  const std::string endpoint_;
  Responder responder_;
  Observer observer_;
  std::function<void()> onConnect_;
  bool recording_ = true;
  std::unique_ptr<Listener> listener_;
  std::thread acceptThread_;
  std::unique_ptr<Timer> timer_;

  mutable platform::Mutex mu_;
  mutable platform::CondVar changed_;  // a frame was received, or a connection accepted
  bool stopping_ TSY_GUARDED_BY(mu_) = false;
  // Each Connection's `finished` is guarded by mu_ too.
  std::list<std::shared_ptr<Connection>> connections_ TSY_GUARDED_BY(mu_);
  std::map<int32_t, std::weak_ptr<Connection>> requesters_ TSY_GUARDED_BY(mu_);
  std::vector<Received> frames_ TSY_GUARDED_BY(mu_);
  size_t framesReceived_ TSY_GUARDED_BY(mu_) = 0;
  size_t requestsReceived_ TSY_GUARDED_BY(mu_) = 0;
  size_t accepted_ TSY_GUARDED_BY(mu_) = 0;
};

}  // namespace tsy::stub
