// Host trust rule.
#include "platform/trust_host.h"

#include <unistd.h>

namespace tsy::platform {

bool IsTrustedOwner(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

bool IsTrusted(const struct stat& st) {
  return IsTrustedOwner(st.st_uid) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace tsy::platform
