#include "ipcmessage/client_core.h"

#include "platform/unload.h"

namespace tsy::ipc {

ClientCore::ClientCore() : session_(std::make_shared<Session>(replies_, broadcasts_, handlers_, budget_)) {}

// Unload runs no callback: what is queued is dropped, nothing is given up on.
ClientCore::~ClientCore() {
  if (platform::MayWaitAtUnload()) {
    Stop(false);
    return;
  }
  if (session_) session_->Stop(false, false);
  replies_.Abandon();
  broadcasts_.Abandon();
}

std::shared_ptr<Session> ClientCore::CurrentSession() {
  platform::MutexLock lock(mu_);
  return session_;
}

void ClientCore::SetHandler(int type, HandlerTable::Handler handler) {
  handlers_->Set(type, std::move(handler));
  // Broadcasts come only over a connection, so a handler is a reason to connect.
  if (auto session = CurrentSession()) session->StartLink();
}

bool ClientCore::Call(int type, int id, std::string text, uint32_t limitMs, std::string& reply) {
  auto session = CurrentSession();
  return session && session->Call(type, id, std::move(text), limitMs, reply);
}

bool ClientCore::Post(int type, int id, std::string text, uint32_t limitMs, IPCCallBack* callback) {
  auto session = CurrentSession();
  return callback && session && session->Post(type, id, std::move(text), limitMs, callback);
}

void ClientCore::Complete(int id) {
  std::shared_ptr<Session> session;
  bool held = false;
  {
    // Under mu_, so a start cannot carry the id over while it is being freed.
    platform::MutexLock lock(mu_);
    session = session_ ? session_ : stopped_;
    held = session && session->ReleaseId(id);
  }
  // Whoever holds the id, a callback of it may still be running (perhaps from
  // before a stop).
  replies_.WaitNotRunning(id);
  if (held) session->SendCompletionNotice(id);
}

void ClientCore::Start() {
  platform::MutexLock lock(mu_);
  if (session_) return;
  session_ = std::make_shared<Session>(replies_, broadcasts_, handlers_, budget_,
                                       stopped_ ? stopped_->ReservedIds() : std::vector<int>());
  stopped_.reset();
  session_->StartLink();
}

void ClientCore::Stop() { Stop(true); }

std::string ClientCore::LastConnectFailure() {
  std::shared_ptr<Session> session;
  {
    platform::MutexLock lock(mu_);
    session = session_ ? session_ : stopped_;
  }
  return session ? session->LastConnectFailure() : std::string();
}

void ClientCore::Stop(bool giveUp) {
  std::shared_ptr<Session> old;
  {
    platform::MutexLock lock(mu_);
    // Stopped already: only unload still has pools to stop (their threads may drain).
    if (!session_ && giveUp) return;
    old.swap(session_);
    if (old) stopped_ = old;
  }
  if (old) old->Stop(true, giveUp);
  // The give-ups just queued and the replies before them are the ends of accepted
  // requests: delivered, never dropped. At unload nothing is delivered.
  replies_.Stop(giveUp);
  broadcasts_.Stop(false);
}

}  // namespace tsy::ipc
