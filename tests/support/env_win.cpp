// Environment changes for tests, Windows form.
#include <cstdlib>

namespace tsy::test {
void SetVar(const char* name, const char* value) { ::_putenv_s(name, value ? value : ""); }
}  // namespace tsy::test
