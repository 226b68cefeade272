// The zoned times of the row scripts, TIME '09:11:12.3456 UTC' AT TIME ZONE 'Europe/Berlin'
// and TIMESTAMP '2024-02-29 18:29:59.9999 UTC' AT TIME ZONE '+05:30', read into the value
// the engine stores for them: the UTC time (and day number) and the zone's id. Only the
// forms the plug-in writes are read; the caller runs any other as it stands.
#pragma once
#include <cstdint>
#include <string_view>

namespace rebuild {

// "[yyyy-mm-dd ]hh:mm:ss[.ffff] UTC", the date present when withDate: the day number (days
// since 17 November 1858) and the time in 1/10000 s. False for any other text, a date
// that does not exist or a time of 24 hours or more.
bool UtcTimeText(std::string_view text, bool withDate, int32_t* date, uint32_t* time);

// The plain forms of a date, time or timestamp value, "yyyy-mm-dd", "hh:mm:ss[.ffff]" and
// "yyyy-mm-dd hh:mm:ss[.ffff]" (as withDate and withTime say), read the same way.
bool MomentText(std::string_view text, bool withDate, bool withTime, int32_t* date, uint32_t* time);

// The id of a zone written as "+hh:mm" / "-hh:mm" (up to 14 hours) or as the name of a
// region the engine lists (letter case as listed); false for any other text.
bool ZoneId(std::string_view text, uint16_t* id);

}  // namespace rebuild
