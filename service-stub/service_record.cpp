#include "service-stub/service_record.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/paths.h"

namespace tsy::stub {

ServiceRecord::ServiceRecord(const std::string& root)
    : folder_(root + platform::kPathSeparator + "TessalyService") {}

bool ServiceRecord::WriteFile(const std::string& name, const std::string& content) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  const std::string path = folder_ + platform::kPathSeparator + name;
  const std::string temp = path + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!(out << content)) return false;
  }
  // Readers poll the state while we run: they see the old file or the new one, whole.
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

bool ServiceRecord::WriteLaunch(const std::string& program, const std::vector<std::string>& arguments) {
  std::string lines;
  for (const std::string& a : arguments) lines += a + "\n";
  return WriteFile("binary_path", program) && WriteFile("arguments", lines);
}

bool ServiceRecord::WriteState(int state) { return WriteFile("state", std::to_string(state)); }

}  // namespace tsy::stub
