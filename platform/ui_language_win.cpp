// Win32 UI language.
#include "platform/ui_language.h"

#include "platform/win_headers.h"

namespace tsy::platform {

std::wstring UserUiLocaleName() {
  wchar_t name[85] = {};
  if (::LCIDToLocaleName(MAKELCID(::GetUserDefaultUILanguage(), SORT_DEFAULT), name, 85, 0) == 0)
    return std::wstring();
  return name;
}

}  // namespace tsy::platform
