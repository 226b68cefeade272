/*
 * Loads the companion library and copies what it supplies into the shared run state. The path is
 * built first, then the library is loaded and its Initialize entry called before any profile value
 * is read. A failure up to that point returns kNotFound with CreateCommand, DefaultPassword and
 * BatchHeader untouched. A missing ReadProfileString entry is tolerated and leaves the first two
 * as they were.
 */
#include "plugin/companion.h"

#include <cstring>

#include "log/log.h"
#include "platform/codepage.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "run/run_state.h"

std::u16string CompanionLibraryPath() {
  std::u16string own = platform::OwnModulePath();
  // When the own module cannot be found, the folder of the running program is searched instead.
  if (own.empty()) own = platform::ExecutablePath();
  return platform::SplitPath(own).folder + u"vqcmn." + platform::LibraryExtension();
}

int32_t LoadCompanion() {
  gLog.Log("LoadVqcmn()-> start");
  const std::u16string path = CompanionLibraryPath();

  gLog.Log("LoadVqcmn()-> try to load library");
  platform::Library library = platform::LoadLibraryAt(path);
  if (library == nullptr) {
    gLog.Log("LoadVqcmn()-> library loading failed");
    gLog.LogValue(platform::ToNarrow(path).c_str(), platform::LastLoadError().c_str());
    return kNotFound;
  }

  gLog.Log("LoadVqcmn()-> try to retrieve Initialize proc address");
  auto initialize =
      reinterpret_cast<CompanionInitializeFn>(platform::FindEntry(library, "Initialize"));
  if (initialize == nullptr) {
    gLog.Log("LoadVqcmn()-> Initialize proc address failed");
    return kNotFound;
  }
  gLog.Log("LoadVqcmn()-> initializing");
  initialize(272);

  auto readProfileString = reinterpret_cast<CompanionReadProfileStringFn>(
      platform::FindEntry(library, "ReadProfileString"));
  if (readProfileString != nullptr) {
    char value[4096] = {};
    const int32_t found =
        readProfileString("Product", "CREATE_COMMAND", "0", value, sizeof(value), 0);
    // The buffer is filled by foreign code, so its end is set here before the string functions
    // run.
    value[sizeof(value) - 1] = 0;
    // "0" is also the fallback passed in, so it means that no command is configured.
    if (found == 1 && std::strcmp(value, "0") != 0) {
      std::memset(CreateCommand, 0, sizeof(CreateCommand));
      std::memcpy(CreateCommand, value, strnlen(value, sizeof(CreateCommand) - 1));
    }
    // The profile's default password, when it names one; the value is not logged.
    std::memset(value, 0, sizeof(value));
    const int32_t password =
        readProfileString("Product", "DEFAULT_PASSWORD", "", value, sizeof(value), 0);
    value[sizeof(value) - 1] = 0;
    if (password == 1 && value[0] != 0) VqInternalData::DefaultPassword = platform::FromNarrow(value);
    std::memset(value, 0, sizeof(value));
  }

  std::strncpy(BatchHeader, kBatchHeaderText, sizeof(BatchHeader) - 1);
  return kOk;
}
