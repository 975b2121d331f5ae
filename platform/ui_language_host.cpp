// Host UI language, from the locale variables.
#include "platform/ui_language.h"

#include <cstdlib>
#include <string>

namespace tsy::platform {

std::wstring UserUiLocaleName() {
  const char* value = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    value = std::getenv(name);
    if (value && *value) break;
    value = nullptr;
  }
  if (!value) return L"en-US";
  // "de_DE.UTF-8@euro" -> "de-DE": the codeset and modifier are not part of the name.
  std::string locale(value);
  locale = locale.substr(0, locale.find_first_of(".@"));
  for (char& c : locale)
    if (c == '_') c = '-';
  return std::wstring(locale.begin(), locale.end());
}

}  // namespace tsy::platform
