// Error texts on POSIX.
#include "platform/error_text.h"

#include <string.h>

namespace platform {

namespace {

// strerror_r comes in two forms; each overload takes the result of one.
[[maybe_unused]] const char* ErrorResult(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }
[[maybe_unused]] const char* ErrorResult(const char* result, const char*) { return result; }

}  // namespace

std::string SystemErrorText(int code) {
  char buffer[256] = {};
  const char* text = ErrorResult(::strerror_r(code, buffer, sizeof buffer), buffer);
  if (text == nullptr || text[0] == '\0' || ::strncmp(text, "Unknown error", 13) == 0) {
    return "Error number not found.";
  }
  std::string result = text;
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
  return result;
}

}  // namespace platform
