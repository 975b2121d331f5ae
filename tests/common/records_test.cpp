#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tessaly/callbacks.h"

namespace tsy {
namespace {

class Recorder : public BaseSDKCallBack {
 public:
  explicit Recorder(std::string name) : name(std::move(name)) {}
  void OnResult(int code, const char*, const char*, const char*) override { last = name + ":" + std::to_string(code); }
  std::string name, last;
};

class Listener : public BaseSDKBroadcastCallBack {
 public:
  void OnBroadcast(const char* message) override { heard = message; }
  std::string heard;
};

TEST(CallbackClasses, BaseCopiesAndAssignmentsCarryNothing) {
  Recorder a("a"), b("b");
  BaseSDKCallBack& base = a;
  EXPECT_EQ(&(base = b), &base);
  EXPECT_EQ(&(base = std::move(b)), &base);
  EXPECT_EQ(&(base = base), &base);
  base.OnResult(9003, "9003", "{}", "{}");
  EXPECT_EQ(a.last, "a:9003") << "still dispatches to the object's own class";

  Recorder copy(a);
  static_cast<BaseSDKCallBack&>(copy).OnResult(0, "0", "", "");
  EXPECT_EQ(copy.last, "a:0");

  Listener l1, l2;
  BaseSDKBroadcastCallBack& lb = l1;
  EXPECT_EQ(&(lb = l2), &lb);
  EXPECT_EQ(&(lb = std::move(l2)), &lb);
  lb.OnBroadcast("{\"header\":{}}");
  EXPECT_EQ(l1.heard, "{\"header\":{}}");
  Listener moved(std::move(l1));
  static_cast<BaseSDKBroadcastCallBack&>(moved).OnBroadcast("x");
  EXPECT_EQ(moved.heard, "x");
}

}  // namespace
}  // namespace tsy
