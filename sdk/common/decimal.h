// The decimal reading the library has always applied to codes, versions and
// counts: atoi's rules without its undefined overflow.
#pragma once

#include <string>

namespace tsy {

// Leading blanks, one optional sign, then digits up to the first other character;
// 0 when there are none. Values beyond int saturate.
int DecimalTextToInt(const std::string& text);

}  // namespace tsy
