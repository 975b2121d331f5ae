// Whether the platform's service "TessalyService" is there and running, and a
// guided recovery for the user when it is not.
#pragma once

#include "tessaly/export.h"

// The service status: 0 running (or brought to running by this call); 1, 2, 3, 5,
// 6, 7 the Windows state it was left in (1 stopped, 7 paused, ...); 8 not
// installed, not openable or its program file is missing; 10 the service manager
// cannot be opened or queried. A stopped service is started (the user may be asked
// to consent to the elevation) and waited for, so the call may block for seconds.
TESSALY_API int IsTsyAvailable();

// Shows the recovery boxes for a status from IsTsyAvailable and tries to start the
// service; true when it ended running. False at once, with no box, for 9 and 10.
TESSALY_API bool TestRecoverService(int status);
