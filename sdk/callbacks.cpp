// Out of line so the constructors, assignments and the dispatch tables leave the
// library with the classes.
#include "tessaly/callbacks.h"

BaseSDKCallBack::BaseSDKCallBack() = default;
BaseSDKCallBack::BaseSDKCallBack(const BaseSDKCallBack&) {}
BaseSDKCallBack::BaseSDKCallBack(BaseSDKCallBack&&) {}
BaseSDKCallBack& BaseSDKCallBack::operator=(const BaseSDKCallBack&) { return *this; }
BaseSDKCallBack& BaseSDKCallBack::operator=(BaseSDKCallBack&&) { return *this; }

BaseSDKBroadcastCallBack::BaseSDKBroadcastCallBack() = default;
BaseSDKBroadcastCallBack::BaseSDKBroadcastCallBack(const BaseSDKBroadcastCallBack&) {}
BaseSDKBroadcastCallBack::BaseSDKBroadcastCallBack(BaseSDKBroadcastCallBack&&) {}
BaseSDKBroadcastCallBack& BaseSDKBroadcastCallBack::operator=(const BaseSDKBroadcastCallBack&) {
  return *this;
}
BaseSDKBroadcastCallBack& BaseSDKBroadcastCallBack::operator=(BaseSDKBroadcastCallBack&&) {
  return *this;
}
