// Local time on POSIX.
#include "platform/clock.h"

#include <time.h>

namespace platform {

// Reads the clock once, so milliseconds and calendar fields describe the same instant; tm counts
// years from 1900 and months from 0.
LocalTime Now() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  ::localtime_r(&now.tv_sec, &local);
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min,         local.tm_sec,     static_cast<int>(now.tv_nsec / 1000000)};
}

}  // namespace platform
