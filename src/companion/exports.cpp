// The companion library's entry points: Initialize and ReadProfileString.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "companion/profile.h"
#include "plugin/qyvdll.h"

extern "C" {

// Prepares the library for one run; version is the caller's interface version (272).
QYV_EXPORT int32_t QYV_CDECL Initialize(int32_t) { return 1; }

// Copies the profile value of key in section into buffer (size bytes with the zero) and
// returns 1; without such a value copies fallback and returns 0. The last argument is
// reserved.
QYV_EXPORT int32_t QYV_CDECL ReadProfileString(const char* section, const char* key,
                                               const char* fallback, char* buffer,
                                               int32_t size, int32_t) {
  try {
    std::string value;
    int32_t found = 0;
    if (section != nullptr && key != nullptr) {
      if (auto stored = companion::FindProfileValue(companion::ReadProfileFile(), section, key)) {
        value = *stored;
        found = 1;
      }
    }
    if (found == 0 && fallback != nullptr) value = fallback;
    if (buffer != nullptr && size > 0) {
      const size_t n = std::min(value.size(), static_cast<size_t>(size) - 1);
      std::memcpy(buffer, value.data(), n);
      buffer[n] = 0;
    }
    return found;
  } catch (...) {
    if (buffer != nullptr && size > 0) buffer[0] = 0;
    return 0;
  }
}

}  // extern "C"
