// The update prompt: a thread of its own that shows the "updating" notice or the
// "needupdate" question when a reply asks for one, and hands the answer to the
// request manager.
//
// The prompt lock is held for the whole time a box is on screen, so Post and
// IsShowing wait while one is open and at most one box shows at a time. When the
// pending-request lock is also taken, the prompt lock comes first.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "platform/mutex.h"
#include "sdk/ipc/lifecycle_lock.h"

namespace tsy {

// The prompt lock: held while a box is on screen.
extern platform::Mutex g_promptMutex;

class PromptManager {
 public:
  static constexpr uint32_t kWaitMs = 3600000;
  static constexpr unsigned kNoticeStyle = 0x10000;    // OK, to the foreground
  static constexpr unsigned kQuestionStyle = 0x10001;  // OK and Cancel, to the foreground
  static constexpr int kAnswerOk = 1;

  static PromptManager* GetInstance();

  // Start and Stop are called with the lifecycle lock held. Start does nothing
  // while a thread of an earlier start runs and has not been told to stop.
  void Start() TSY_REQUIRES(g_lifecycleMutex);
  // Tells the thread to stop and returns at once; a box on screen stays until
  // closed, and the thread ends after it.
  void Stop();
  bool IsShowing() TSY_EXCLUDES(g_promptMutex);
  // A prompt posted and not yet shown is replaced.
  void Post(const std::string& kind) TSY_EXCLUDES(g_promptMutex);

  // At unload: stops the thread and, where `mayWait`, joins it within a bounded
  // time; one still showing a box, and every one where nothing may wait, is let
  // go. True when a thread still runs.
  bool ShutdownAtUnload(bool mayWait) TSY_REQUIRES(g_lifecycleMutex);
  ~PromptManager();

 private:
  struct RunState {
    // Set before `event`: seq_cst (with the event's own lock) lets the woken thread see it.
    std::atomic<bool> stopping{false};
    platform::Event event{platform::Event::Reset::kAutomatic, false};
    platform::Event ended{platform::Event::Reset::kManual, false};
  };
  struct Thread {
    std::thread thread;
    std::shared_ptr<RunState> run;
  };
  void Run(const std::shared_ptr<RunState>& run) TSY_EXCLUDES(g_promptMutex);
  bool ShowPending() TSY_REQUIRES(g_promptMutex);
  void AskUpdate() TSY_REQUIRES(g_promptMutex);
  void JoinEnded() TSY_REQUIRES(g_lifecycleMutex);

  std::shared_ptr<RunState> run_;  // read and replaced atomically
  // The current one last; older ones end after their box.
  std::vector<Thread> threads_ TSY_GUARDED_BY(g_lifecycleMutex);
  bool showing_ TSY_GUARDED_BY(g_promptMutex) = false;
  std::string kind_ TSY_GUARDED_BY(g_promptMutex);
};

}  // namespace tsy
