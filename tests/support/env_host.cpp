// Environment changes for tests, host form.
#include <cstdlib>

namespace tsy::test {
void SetVar(const char* name, const char* value) { value ? ::setenv(name, value, 1) : ::unsetenv(name); }
}  // namespace tsy::test
