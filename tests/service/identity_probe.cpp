// A library holding the identity loader and the logger, loaded by the tests from
// folders of their own so that each copy reads its own identity file.
#include "tessaly/export.h"
#include "tessaly/identity.h"
#include "tessaly/logging.h"

TESSALY_C_API void probe_init_log() { initTsyLog(10, 3); }
TESSALY_C_API void probe_flush_log() { FlushTsyLogFile(); }
