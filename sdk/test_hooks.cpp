// Test builds only: hooks the tests reach through the shared library, for what
// lives inside it (the message-box responder).
#include "platform/message_box_responder.h"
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
