// Test builds only: hooks the tests reach through the shared library, for what
// lives inside it (the message-box responder, thread starts that fail, unloading
// as where nothing may wait, the core update requests held, the random bytes of ids).
#include <cstddef>

#include "platform/message_box_responder.h"
#include "sdk/common/utils_internal.h"
#include "sdk/ipc/client_manager.h"
#include "sdk/ipc/library_thread.h"
#include "platform/unload.h"
#include "tessaly/export.h"

TESSALY_C_API void tsy_test_message_box_responder(
    int (*responder)(void* context, const wchar_t* text, const wchar_t* caption, unsigned style), void* context) {
  if (!responder) {
    tsy::platform::SetMessageBoxResponder(nullptr);
    return;
  }
  tsy::platform::SetMessageBoxResponder([responder, context](const tsy::platform::MessageBoxRequest& box) {
    return responder(context, box.text.c_str(), box.caption.c_str(), box.style);
  });
}

// After `startsBefore` more library threads have started, the next start fails.
TESSALY_C_API void tsy_test_fail_thread_start(int startsBefore) { tsy::g_threadStartsBeforeFailure = startsBefore; }

// Static destruction then takes the path of an unload where nothing may wait.
TESSALY_C_API void tsy_test_unload_without_waiting() { tsy::platform::UnloadWithoutWaitingForTesting(); }

// The core update requests the library holds now.
TESSALY_C_API size_t tsy_test_adopted_requests() { return tsy::ClientManager::GetInstance()->AdoptedRequestCount(); }

// Drops the random bytes held for ids; how many ids were drawn so far.
TESSALY_C_API size_t tsy_test_restart_random_ids() { return tsy::detail::RestartRandomIds(); }
