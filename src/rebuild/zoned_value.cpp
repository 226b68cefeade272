/*
 * Parses date, time and zone texts strictly into the numbers the engine stores. A cursor moves
 * through the text: Digits and Expect advance it, and MomentWithSuffix chains them and requires
 * the remainder to equal the suffix exactly. UtcTimeText and MomentText differ only in that
 * suffix. ZoneId is independent of them and turns an offset into an id by arithmetic, or a region
 * name by search in a sorted list built on first use.
 */
#include "rebuild/zoned_value.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "ods/layout.h"
#include "script/rows/time_zones.h"

namespace rebuild {

namespace {

constexpr uint32_t kUnitsPerSecond = 10000;
// Day number of 1 January 1970 (day numbers count from 17 November 1858).
constexpr int64_t kDayNumberOf1970 = 40587;

// Reads 1 to `most` digits at text[*at]; false when there is none.
bool Digits(std::string_view text, size_t* at, size_t most, uint32_t* value) {
  // Reading stops after `most` digits even if another follows; that digit then fails the caller's
  // next separator or suffix check.
  size_t n = 0;
  uint32_t v = 0;
  while (*at < text.size() && n < most && text[*at] >= '0' && text[*at] <= '9') {
    v = v * 10 + static_cast<uint32_t>(text[*at] - '0');
    ++*at;
    ++n;
  }
  *value = v;
  return n > 0;
}

bool Expect(std::string_view text, size_t* at, char c) {
  if (*at >= text.size() || text[*at] != c) return false;
  ++*at;
  return true;
}

bool IsLeapYear(uint32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days since 1 January 1970 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, uint32_t m, uint32_t d) {
  // Years are counted from March, which puts the leap day last. 1 January 1970 becomes year 1969
  // with doy 306: era 4, yoe 369, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The regions' names with their ids, sorted by name, made once.
const std::vector<std::pair<std::string_view, uint16_t>>& RegionsByName() {
  // Entries hold views of the names, not copies, so the names must live as long as this static
  // list. Its initialization is thread-safe by the language.
  static const std::vector<std::pair<std::string_view, uint16_t>> regions = [] {
    std::vector<std::pair<std::string_view, uint16_t>> list;
    // The counter is wider than an id because a 16-bit one would wrap after 0xFFFF and the loop
    // would never end.
    for (uint32_t id = script::kFirstRegionZone; id <= 0xFFFF; ++id)
      list.emplace_back(script::RegionZoneName(static_cast<uint16_t>(id)), static_cast<uint16_t>(id));
    std::sort(list.begin(), list.end());
    return list;
  }();
  return regions;
}

}  // namespace

// "yyyy-mm-dd", "[yyyy-mm-dd ]hh:mm:ss[.ffff]" as withDate and withTime say, then `suffix`.
bool MomentWithSuffix(std::string_view text, bool withDate, bool withTime, std::string_view suffix, int32_t* date,
                      uint32_t* time) {
  if (!withDate && !withTime) return false;
  size_t at = 0;
  if (withDate) {
    uint32_t month = 0, day = 0, year = 0;
    const size_t yearAt = at;
    // Digits accepts fewer digits than its limit, so the year's length is checked separately.
    if (!Digits(text, &at, 4, &year) || at - yearAt != 4 || !Expect(text, &at, '-') ||
        !Digits(text, &at, 2, &month) || !Expect(text, &at, '-') || !Digits(text, &at, 2, &day))
      return false;
    // With a time to follow, one space must separate the two; without one, the suffix has to end
    // the text here.
    if (withTime ? !Expect(text, &at, ' ') : text.substr(at) != suffix) return false;
    static constexpr uint8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1) return false;
    if (day > kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1u : 0u)) return false;
    *date = static_cast<int32_t>(DaysFromCivil(year, month, day) + kDayNumberOf1970);
  }
  // From here on a failure may leave *date already written, so callers may use the outputs only
  // when the result is true.
  if (!withTime) return true;
  uint32_t hours = 0, minutes = 0, seconds = 0, fraction = 0;
  if (!Digits(text, &at, 2, &hours) || !Expect(text, &at, ':') || !Digits(text, &at, 2, &minutes) ||
      !Expect(text, &at, ':') || !Digits(text, &at, 2, &seconds))
    return false;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const size_t fractionAt = at;
    if (!Digits(text, &at, 4, &fraction)) return false;
    // Scales a short fraction to 1/10000 s: ".5" reads as 5 and becomes 5000, ".34" becomes 3400.
    for (size_t n = at - fractionAt; n < 4; ++n) fraction *= 10;
  }
  if (text.substr(at) != suffix || hours > 23 || minutes > 59 || seconds > 59) return false;
  *time = ((hours * 60 + minutes) * 60 + seconds) * kUnitsPerSecond + fraction;
  return true;
}

bool UtcTimeText(std::string_view text, bool withDate, int32_t* date, uint32_t* time) {
  return MomentWithSuffix(text, withDate, true, " UTC", date, time);
}

bool MomentText(std::string_view text, bool withDate, bool withTime, int32_t* date, uint32_t* time) {
  return MomentWithSuffix(text, withDate, withTime, "", date, time);
}

bool ZoneId(std::string_view text, uint16_t* id) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    size_t at = 1;
    uint32_t hours = 0, minutes = 0;
    if (!Digits(text, &at, 2, &hours) || !Expect(text, &at, ':') || !Digits(text, &at, 2, &minutes) ||
        at != text.size() || minutes > 59)
      return false;
    // Minutes are at most 59 by now, so +05:30 gives 330, and the limit is compared in minutes
    // before the sign is applied.
    const int offset = static_cast<int>(hours * 60 + minutes);
    if (offset > ods::kZoneOffsetLimit) return false;
    *id = static_cast<uint16_t>(ods::kZoneOffsetBase + (text[0] == '-' ? -offset : offset));
    return true;
  }
  const auto& regions = RegionsByName();
  // The binary search relies on the sort by name; it finds the first entry not below the text,
  // which still has to be compared for equality.
  const auto found = std::lower_bound(regions.begin(), regions.end(), text,
                                      [](const auto& entry, std::string_view name) { return entry.first < name; });
  if (found == regions.end() || found->first != text) return false;
  *id = found->second;
  return true;
}

}  // namespace rebuild
