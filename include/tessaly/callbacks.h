// The classes a client application implements to receive results and broadcasts.
//
// The client owns every object it passes in; the library never copies, deletes
// or frees one. A BaseSDKCallBack must stay alive until its OnResult has been
// called; a BaseSDKBroadcastCallBack until BaseSDKUnInit has returned. Neither
// has a virtual destructor: never delete one through these base classes.
#pragma once

#include "tessaly/export.h"

class TESSALY_API BaseSDKCallBack {
 public:
  BaseSDKCallBack();
  // The classes hold no data: copying and moving make a fresh object, and
  // assignment leaves the target as it was.
  BaseSDKCallBack(const BaseSDKCallBack& other);
  BaseSDKCallBack(BaseSDKCallBack&& other);
  BaseSDKCallBack& operator=(const BaseSDKCallBack& other);
  BaseSDKCallBack& operator=(BaseSDKCallBack&& other);

  // One call per request, on a library thread or the caller's. `code` is the
  // number of `codeText`; `header` and `body` are JSON. The texts are valid only
  // during the call.
  virtual void OnResult(int code, const char* codeText, const char* header, const char* body) = 0;
};

class TESSALY_API BaseSDKBroadcastCallBack {
 public:
  BaseSDKBroadcastCallBack();
  BaseSDKBroadcastCallBack(const BaseSDKBroadcastCallBack& other);
  BaseSDKBroadcastCallBack(BaseSDKBroadcastCallBack&& other);
  BaseSDKBroadcastCallBack& operator=(const BaseSDKBroadcastCallBack& other);
  BaseSDKBroadcastCallBack& operator=(BaseSDKBroadcastCallBack&& other);

  // The service's broadcast text, valid only during the call; broadcasts arrive
  // on one library thread, in order.
  virtual void OnBroadcast(const char* message) = 0;
};
