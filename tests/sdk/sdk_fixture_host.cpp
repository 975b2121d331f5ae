// The host stand-ins of the SDK tests: ProgramData, the registry and the service
// manager as folders of the test's own, the service on a Unix socket in it.
#include <filesystem>

#include "sdk/sdk_fixture.h"

namespace fs = std::filesystem;

namespace tsy::test {

std::string SdkTest::PrepareStandIns() {
  programData = std::make_unique<ScopedEnv>("TESSALY_PROGRAMDATA", dir.str());
  registry = std::make_unique<ScopedEnv>("TESSALY_REGISTRY", (dir / "registry").string());
  services = std::make_unique<ScopedEnv>("TESSALY_SERVICES", (dir / "services").string());
  fs::create_directories(dir / "ipc");
  return (dir / "ipc" / "service.sock").string();
}

void SdkTest::WriteServiceState(int state) {
  fs::path record = dir / "services" / "TessalyService";
  fs::create_directories(record);
  WriteFile(record / "state", std::to_string(state));
  WriteFile(record / "binary_path", "/bin/sh");
}

void SdkTest::RemoveServiceRecord() { fs::remove_all(dir / "services" / "TessalyService"); }

size_t LoadSize(size_t hostSize) { return hostSize; }

bool UiLanguageFollowsTheEnvironment() { return true; }

}  // namespace tsy::test
