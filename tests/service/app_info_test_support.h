// Helpers shared by the identity tests: copying a probe library into a folder of
// the test's own and loading that copy.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "support/app_info_dynlib.h"

namespace tsy::test {

inline void TestAnchor() {}

// The folder of this test program, where the build puts the probe libraries.
inline std::string TestProgramFolder() {
  return std::filesystem::path(DynLib::PathOf(reinterpret_cast<void*>(&TestAnchor))).parent_path().string();
}

inline std::string Join(const std::string& folder, const std::string& name) {
  return folder + static_cast<char>(std::filesystem::path::preferred_separator) + name;
}

// Copies the probe into `folder` and loads the copy.
inline std::unique_ptr<DynLib> LoadProbeCopy(const std::string& probeName, const std::string& folder) {
  std::string copy = Join(folder, probeName);
  std::filesystem::copy_file(Join(TestProgramFolder(), probeName), copy,
                             std::filesystem::copy_options::overwrite_existing);
  return std::make_unique<DynLib>(copy);
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tsy::test
