// Loads a test's own copy of a shared library (LoadLibrary / dlopen), so each
// copy has its own folder, identity file and singletons.
#pragma once

#include <string>

namespace tsy::test {

class DynLib {
 public:
  explicit DynLib(const std::string& path);
  ~DynLib();
  DynLib(const DynLib&) = delete;
  DynLib& operator=(const DynLib&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  void* Symbol(const char* name) const;
  template <typename F>
  F Function(const char* name) const {
    return reinterpret_cast<F>(Symbol(name));
  }
  // The load base of the module that holds `address` (its HMODULE on Windows).
  static void* BaseOf(void* address);
  // The full file name of the module that holds `address`.
  static std::string PathOf(void* address);

 private:
  void* handle_ = nullptr;
};

// Sets (or, for null, removes) an environment variable of this process.
void SetEnv(const char* name, const char* value);

// A fresh, empty folder of the test's own under the system's temporary folder.
std::string MakeTempFolder();

}  // namespace tsy::test
