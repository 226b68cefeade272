// Local time on Win32.
#include "platform/clock.h"

#include <windows.h>

namespace platform {

LocalTime Now() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

}  // namespace platform
