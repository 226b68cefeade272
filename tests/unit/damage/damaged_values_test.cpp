// Damaged values of a row: a stored value that no engine could have written must not
// become a literal that the rebuild's INSERT rejects (the row would be reported as
// recovered and then be lost when the scripts run). The engine stores a time of day
// as units of 1/10,000 s below 24 hours; isql rejects "24:00:00" and beyond with
// "conversion error from string".
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ods/layout.h"
#include "run/run_state.h"
#include "script/rows/row_values.h"

namespace {

using script::ValueResult;

struct StoredCase {
  const char* what;
  uint8_t type;
  int32_t day;       // TIMESTAMP: the date part
  uint32_t time;     // TIME, or the time part of a TIMESTAMP
  bool written;      // a literal the engine reads back
  const char* text;  // the literal when written
};

void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.what; }

class DamagedValue : public ::testing::TestWithParam<StoredCase> {};

TEST_P(DamagedValue, IsWrittenOnlyWhenTheEngineCanHoldIt) {
  const StoredCase& c = GetParam();
  SqlDialect1 = false;  // the damaged headers of other tests may have said dialect 1
  std::vector<uint8_t> record(12, 0);
  FieldDescriptor stored;
  stored.dataType = c.type;
  if (c.type == ods::kDtypeSqlTime) {
    stored.length = 4;
    ods::Put32(record.data() + 4, c.time);
  } else {
    stored.length = 8;
    ods::Put32(record.data() + 4, static_cast<uint32_t>(c.day));
    ods::Put32(record.data() + 8, c.time);
  }
  std::string out;
  const ValueResult result = script::AppendStoredValue(
      out, stored, c.type == ods::kDtypeSqlTime ? script::ColumnKind::kTime : script::ColumnKind::kTimestamp,
      script::ColumnExtras{}, record.data(), static_cast<uint32_t>(record.size()), 4);
  if (c.written) {
    EXPECT_EQ(result, ValueResult::kWritten) << c.what;
    EXPECT_EQ(out, c.text) << c.what;
  } else {
    // Fault while AppendStoredValue writes any 32-bit time count: the literal is
    // "24:0:0" and up, which the rebuild rejects.
    EXPECT_NE(result, ValueResult::kWritten) << c.what << " written as " << out;
  }
}

// Day 58849 is 2020-01-01 in the engine's day count (days since 1858-11-17).
INSTANTIATE_TEST_SUITE_P(
    Times, DamagedValue,
    ::testing::Values(StoredCase{"LastUnitOfADay", ods::kDtypeSqlTime, 0, 863999999, true, "TIME '23:59:59.9999'"},
                      StoredCase{"TwentyFourHours", ods::kDtypeSqlTime, 0, 864000000, false, ""},
                      StoredCase{"AllBitsSet", ods::kDtypeSqlTime, 0, 0xFFFFFFFFu, false, ""},
                      StoredCase{"TimestampAt25Hours", ods::kDtypeTimestamp, 58849, 900000000, false, ""},
                      StoredCase{"TimestampAtNoon", ods::kDtypeTimestamp, 58849, 432000000, true,
                                 "TIMESTAMP '2020-01-01 12:00:00'"}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.what); });

}  // namespace
