#include "sdk/update/prompt_manager.h"

#include "platform/message_box.h"
#include "sdk/common/constants.h"
#include "sdk/ipc/library_thread.h"
#include "sdk/ipc/request_manager.h"

namespace tsy {

void PromptManager::Start() {
  if (auto current = std::atomic_load(&run_); current && !current->stopping) return;
  JoinEnded();
  auto run = std::make_shared<RunState>();
  std::thread thread = StartLibraryThread([this, run] {
    Run(run);
    run->ended.Set();
  });
  threads_.push_back({std::move(thread), run});
  std::atomic_store(&run_, run);
}

void PromptManager::Stop() {
  if (auto run = std::atomic_load(&run_)) {
    run->stopping = true;
    run->event.Set();
  }
}

bool PromptManager::IsShowing() {
  platform::MutexLock lock(g_promptMutex);
  return showing_;
}

void PromptManager::Post(const std::string& kind) {
  {
    platform::MutexLock lock(g_promptMutex);
    kind_ = kind;
  }
  if (auto run = std::atomic_load(&run_)) run->event.Set();
}

void PromptManager::Run(const std::shared_ptr<RunState>& run) {
  while (!run->stopping) {
    run->event.WaitFor(kWaitMs);
    platform::MutexLock lock(g_promptMutex);
    try {
      if (ShowPending()) kind_.clear();
    } catch (...) {
      // The prompt stays posted and shows at the next wake-up.
    }
  }
}

// With the prompt lock held. False when nothing was posted.
bool PromptManager::ShowPending() {
  if (kind_.empty()) return false;
  if (kind_ == kPromptUpdating) {
    RequestManager* texts = RequestManager::GetInstance();
    showing_ = true;
    platform::ShowMessageBox(nullptr, texts->GetLocalizedText(kDialogKeyUpdating),
                             texts->GetLocalizedText(kDialogKeyPrompting), kNoticeStyle);
    showing_ = false;
  } else if (kind_ == kPromptNeedUpdate) {
    AskUpdate();
  }
  return true;
}

void PromptManager::AskUpdate() {
  RequestManager* manager = RequestManager::GetInstance();
  showing_ = true;
  int answer = platform::ShowMessageBox(nullptr, manager->GetLocalizedText(kDialogKeyNeedUpdate),
                                        manager->GetLocalizedText(kDialogKeyPrompting), kQuestionStyle);
  // Cancel, a closed box and a box that failed to show all count as declined.
  manager->SetUserUpdateChoice(answer == kAnswerOk);
  showing_ = false;
}

void PromptManager::JoinEnded() {
  for (auto it = threads_.begin(); it != threads_.end();) {
    if (it->run->ended.WaitFor(0) && it->thread.joinable() && it->thread.get_id() != std::this_thread::get_id()) {
      it->thread.join();
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
}

bool PromptManager::ShutdownAtUnload(bool mayWait) {
  constexpr uint32_t kUnloadWaitMs = 500;
  Stop();
  bool running = false;
  if (mayWait) {
    if (auto run = std::atomic_load(&run_)) run->ended.WaitFor(kUnloadWaitMs);
    JoinEnded();
  }
  // Where nothing may wait, not even a thread that has ended is joined.
  for (Thread& t : threads_) {
    running = running || !t.run->ended.WaitFor(0);
    if (t.thread.joinable()) t.thread.detach();
  }
  threads_.clear();
  return running;
}

PromptManager::~PromptManager() {
  for (Thread& t : threads_)
    if (t.thread.joinable()) t.thread.detach();
}

}  // namespace tsy
