#include "support/temp_dir.h"

#include <cstdlib>
#include <random>

namespace tsy::test {

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    path_ = std::filesystem::temp_directory_path() / ("tsy-test-" + std::to_string(rd()));
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Null removes the variable.
void SetVar(const char* name, const char* value);

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  const char* old = std::getenv(name);
  had_ = old != nullptr;
  if (had_) old_ = old;
  SetVar(name, value.c_str());
}

ScopedEnv::~ScopedEnv() { SetVar(name_.c_str(), had_ ? old_.c_str() : nullptr); }

}  // namespace tsy::test
