// Local wall-clock time.
#pragma once

namespace platform {

struct LocalTime {
  int year, month, day;  // month 1-12
  int hour, minute, second, millisecond;
};

LocalTime Now();

}  // namespace platform
