// The user's UI language as a locale name such as "zh-CN" or "en-US".
#pragma once

#include <string>

namespace tsy::platform {

// Windows: the locale name of the user's default UI language; empty when none can
// be had. Host: LC_ALL, LC_MESSAGES, LANG in that order, "zh_CN.UTF-8" read as
// "zh-CN"; none set gives "en-US".
std::wstring UserUiLocaleName();

}  // namespace tsy::platform
