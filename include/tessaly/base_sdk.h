// The exports of tessaly_base a client application calls.
//
// Start with BaseSDKInit (or BaseSDKInitWithSerStatus) and stop with
// BaseSDKUnInit before unloading the library. Texts are NUL-terminated; results
// that come later reach the callback objects, which the application owns and
// keeps alive until their OnResult has been called (a BaseSDKBroadcastCallBack:
// until BaseSDKUnInit has returned).
//
// Threads. BaseSDKInit, BaseSDKInitWithSerStatus and BaseSDKUnInit may be called
// from any thread, at the same time as each other, and from inside OnResult and
// OnBroadcast; calls that race take effect one after the other. OnResult and
// OnBroadcast run on the library's threads. BaseSDKUnInit waits for the library's
// request threads and for a broadcast delivery in progress (an OnBroadcast may
// itself wait in SendRequest: that request is served first); it does not wait
// for the calling thread or for an update box on screen. It must therefore not be
// called while holding a lock that the application's OnResult or OnBroadcast
// takes. Called from an OnResult that runs on a request thread of the library, it
// does not wait for a broadcast delivery in progress, which may need that thread,
// nor for another request thread of the library that is inside one of these calls
// itself (the two would wait for each other). BaseSDKInit, too, waits for the
// request threads of an earlier stop to end, with the same exception.
#pragma once

#include "tessaly/callbacks.h"
#include "tessaly/export.h"
#include "tessaly/identity.h"
#include "tessaly/logging.h"
#include "tessaly/service_health.h"

TESSALY_C_API void BaseSDKInit(void);
// 0 when started; otherwise the service status (8, 10 or the service's Windows
// state) and nothing is started; 9005 after an internal error.
TESSALY_C_API int BaseSDKInitWithSerStatus(void);
// Tells every library thread to stop and waits for them (see Threads above);
// requests not yet finished stay queued for the next start, and a SendRequest
// caller whose request has finished returns.
TESSALY_C_API void BaseSDKUnInit(void);

// Blocks until `callback->OnResult` has returned (30 s time-out, "9003"). Called
// from an OnResult that runs on a request thread of the library (a "9000",
// "9001", "9002" or "9003" the library found itself), where waiting would hold up
// the thread that serves the request, it returns at once instead and the result
// comes later, as from SendRequestAsyn with 30000 ms.
TESSALY_C_API void SendRequest(const char* header, const char* body, BaseSDKCallBack* callback);
// Returns at once; 0 means no time-out, a negative one fails at once with "9004".
// For these three, a null text fails at once with "9000", as a text that does
// not parse does later.
TESSALY_C_API void SendRequestAsyn(const char* header, const char* body, BaseSDKCallBack* callback, int timeoutMs);
TESSALY_C_API void GetLkpServiceUrl(const char* serviceName, const char* key, BaseSDKCallBack* callback,
                                    int timeoutMs);
// Fire and forget: the body is sent unchanged; a null body sends nothing.
TESSALY_C_API void ReportMXMessage(const char* body);

TESSALY_C_API bool CheckPermission(const char* permission, const char* clientId);
// 0 with the raw reply copied into `out`; the size needed when it does not fit;
// -1 for a null body or buffer or a size below 1.
TESSALY_C_API int CheckPermissionList(const char* body, char* out, int outSize);
// 0, 1 or 2.
TESSALY_C_API int GetForceUpdateStatus(const char* kitName);
// 1 when the installed version is missing or older than 6.2.0.300, else 0.
TESSALY_C_API int CheckBaseSdkVersion(void);

// Asks the service to update its core components; returns at once.
TESSALY_C_API void CheckAndUpdateTessaly(void);
// The object must stay alive while registered; registrations end at BaseSDKUnInit.
// A null callback is ignored.
TESSALY_C_API void RegistBroadcastCallBack(BaseSDKBroadcastCallBack* callback);
