// Machine facts on POSIX. There is no system or installation directory.
#include "platform/machine.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

namespace platform {

bool SystemDirectory(std::string*) { return false; }

bool WindowsDirectory(std::string*) { return false; }

bool TempDirectory(std::string* out) {
  const char* folder = ::getenv("TMPDIR");
  *out = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
  return true;
}

bool ComputerName(std::string* out) {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return false;
  *out = name;
  return true;
}

}  // namespace platform
