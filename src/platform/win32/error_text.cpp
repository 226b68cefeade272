// Error texts on Win32.
#include "platform/error_text.h"

#include <windows.h>

namespace platform {

std::string SystemErrorText(int code) {
  char buffer[1024];
  // IGNORE_INSERTS keeps placeholders such as %1 as text, since no arguments are passed. System
  // messages end in a line break, which the loop below removes.
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
  if (n == 0) return "Error number not found.";
  std::string text(buffer, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace platform
