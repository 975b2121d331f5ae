// The update prompt's texts in Chinese and English, chosen by the user's UI language.
#include "platform/ui_language.h"
#include "sdk/common/constants.h"
#include "sdk/ipc/request_manager.h"

namespace tsy {

void RequestManager::InitTextTable() {
  // Filled once: the prompt thread reads it without a lock, and a later start
  // would only write the same texts again.
  std::call_once(textTableOnce_, [this] {
    textTable_[kDialogKeyNeedUpdate] = {{kLangZhCN, kDialogNeedUpdateZh}, {kLangEnUS, kDialogNeedUpdateEn}};
    textTable_[kDialogKeyUpdating] = {{kLangZhCN, kDialogUpdatingZh}, {kLangEnUS, kDialogUpdatingEn}};
    textTable_[kDialogKeyPrompting] = {{kLangZhCN, kDialogPromptingZh}, {kLangEnUS, kDialogPromptingEn}};
    textTableReady_.store(true, std::memory_order_release);
  });
}

std::wstring RequestManager::GetLocalizedText(const std::string& key) {
  if (!textTableReady_.load(std::memory_order_acquire)) return std::wstring();
  auto entry = textTable_.find(key);
  if (entry == textTable_.end() || entry->second.empty()) return std::wstring();
  // Only exactly "zh-CN" gets the Chinese texts; zh-TW and the rest get English.
  const std::string& language = platform::UserUiLocaleName() == L"zh-CN" ? kLangZhCN : kLangEnUS;
  auto text = entry->second.find(language);
  return text == entry->second.end() ? std::wstring() : text->second;
}

}  // namespace tsy
