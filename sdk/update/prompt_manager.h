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
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/event.h"

namespace tsy {

extern std::mutex g_promptMutex;

class PromptManager {
 public:
  static constexpr uint32_t kWaitMs = 3600000;
  static constexpr unsigned kNoticeStyle = 0x10000;    // OK, to the foreground
  static constexpr unsigned kQuestionStyle = 0x10001;  // OK and Cancel, to the foreground
  static constexpr int kAnswerOk = 1;

  static PromptManager* GetInstance();

  // Start and Stop are called with the lifecycle lock held. Start does nothing
  // while a thread of an earlier start runs and has not been told to stop.
  void Start();
  // Tells the thread to stop and returns at once; a box on screen stays until
  // closed, and the thread ends after it.
  void Stop();
  bool IsShowing();
  // A prompt posted and not yet shown is replaced.
  void Post(const std::string& kind);

  // At unload: stops the thread and, where `mayWait`, joins it within a bounded
  // time; one still showing a box, and every one where nothing may wait, is let
  // go. True when a thread still runs.
  bool ShutdownAtUnload(bool mayWait);
  ~PromptManager();

 private:
  struct RunState {
    std::atomic<bool> stopping{false};
    platform::Event event{platform::Event::Reset::kAutomatic, false};
    platform::Event ended{platform::Event::Reset::kManual, false};
  };
  struct Thread {
    std::thread thread;
    std::shared_ptr<RunState> run;
  };
  void Run(const std::shared_ptr<RunState>& run);
  bool ShowPending();
  void AskUpdate();
  void JoinEnded();

  std::shared_ptr<RunState> run_;  // read and replaced atomically
  std::vector<Thread> threads_;      // the current one last; older ones end after their box
  bool showing_ = false;
  std::string kind_;
};

}  // namespace tsy
