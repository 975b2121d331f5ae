// The application's identity as the identity file "TessalyConfig.json", beside
// this library, gives it.
#pragma once

#include "tessaly/export.h"

// Copy the id and its NUL into `out` and return 0 when outSize exceeds the id's
// length; return that length + 1 (copying nothing) when it does not, and -1 for a
// null `out`. An id the file does not give is the empty text.
TESSALY_C_API int GetAppId(char* out, int outSize);
TESSALY_C_API int GetClientId(char* out, int outSize);
