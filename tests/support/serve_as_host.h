// Host only: a one-connection server run by another user, for the peer checks.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace tsy::test {

// Binds a Unix socket at `endpoint` in this process (so the socket file is ours
// and only the listener's credentials tell who serves it), chmods it to `mode`
// unless 0, then forks a child that becomes `uid`, listens, accepts one connection,
// runs `serve` on it and exits 0 (10 or 11 when it cannot listen or accept).
// Returns the child's pid once it listens (or has failed to), or -1 when the
// socket could not be bound.
pid_t ServeOnceAs(uid_t uid, const std::string& endpoint, const std::function<void(int client)>& serve,
                  mode_t mode = 0);

}  // namespace tsy::test
