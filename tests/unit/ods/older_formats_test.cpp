// Rows of an older record format in databases that the engine made: columns whose
// type, length or scale changed after the rows were written, and NOT NULL columns
// added later with a DEFAULT. Every value is compared with what the engine's SELECT
// returns for the same row.
#include <gtest/gtest.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine_table.h"
#include "ods/layout.h"
#include "ods_test_util.h"
#include "support/firebird.h"

namespace {

using odstest::Column;
using odstest::EngineFile;
using Rows = std::vector<std::vector<std::string>>;

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body; in a
// helper it would end only the helper.
#define REQUIRE_ENGINE() \
  if (!fbtest::Available()) GTEST_SKIP() << fbtest::UnavailableReason()

// ValueText and EngineText both apply this to CHAR and VARCHAR, so a difference in trailing blanks
// alone does not show: the stored 'xy ' is compared as "xy".
std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Field values come with each quote doubled, while the engine's text has it once. The search goes
// on after the quote that was kept, so every pair loses exactly one: four quotes become two, not
// one.
std::string Undouble(std::string text) {
  for (size_t at = text.find("''"); at != std::string::npos; at = text.find("''", at + 1)) text.erase(at, 1);
  return text;
}

std::string NumericText(int64_t value, int scale) {
  const bool negative = value < 0;
  // The magnitude is computed unsigned because negating the smallest int64_t would overflow.
  std::string digits = std::to_string(negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
  // Zeros are added in front until one digit is left before the point. Value 5 with scale -2 grows
  // from "5" to "005", and the point goes in at 3 - 2 = 1, giving "0.05". Taking the sign off
  // first keeps it out of the padding, so -5 gives "-0.05".
  if (scale < 0) {
    while (digits.size() <= static_cast<size_t>(-scale)) digits.insert(0, "0");
    digits.insert(digits.size() + scale, ".");
  }
  return (negative ? "-" : "") + digits;
}

std::string DateText(int32_t day) {
  using namespace std::chrono;
  // Stored days count from 1858-11-17 and sys_days from 1970-01-01, which is stored day 40587. Day
  // 0 therefore becomes -40587 and prints as 1858-11-17; earlier dates are simply negative.
  const year_month_day date{sys_days{days{day - 40587}}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

std::string TimeText(uint32_t time) {
  char text[20];
  // The time counts ten-thousandths of a second. 476551234 is 47655 whole seconds and a fraction
  // of 1234, which prints as 13:14:15.1234.
  const uint32_t s = time / 10000;
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%04u", s / 3600, s / 60 % 60, s % 60, time % 10000);
  return text;
}

std::string DoubleText(double d) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", d);
  return text;
}

std::string FloatText(float f) {
  char text[40];
  // Seven digits hide what widening to double adds: 0.1f prints as 0.1, not as 0.100000001490116.
  std::snprintf(text, sizeof text, "%.7g", f);
  return text;
}

// The value of one column of the current row, as isql prints it (CHAR without its
// padding, FLOAT and DOUBLE re-printed by EngineText's rules).
std::string ValueText(CTable& table, const FieldInfo& column) {
  // Tested before the value is fetched, so that a failed fetch below means something other than
  // NULL.
  if (table.FieldIsNull(column)) return "<null>";
  // Twice the length leaves room for a text made only of quotes, each doubled. The 16 bytes more
  // cover the terminator and the fixed layouts, such as the ten bytes of a NUMERIC.
  std::vector<uint8_t> value(2 * column.length + 16, 0);
  if (table.GetFieldValue(column, value.data()) != kOk) {
    // A BLOB column's stored default is a text that the engine turns into a blob.
    const uint8_t* bytes = nullptr;
    const FieldDescriptor* fallback = table.MissingFieldDefault(column, &bytes);
    // The text's length comes from the descriptor, not from a terminator. Column BL of table A
    // takes this way in rows 1 to 3, which were written before the column was added.
    if (column.typeCode == kTypeBlob && fallback != nullptr && fallback->dataType == ods::kDtypeText)
      return std::string(reinterpret_cast<const char*>(bytes), fallback->length);
    return "<unreadable>";
  }
  const uint8_t* v = value.data();
  switch (column.typeCode) {
    case kTypeChar:
    case kTypeVarchar: return TrimRight(Undouble(reinterpret_cast<const char*>(v)));
    case kTypeSmallint: return std::to_string(static_cast<int16_t>(ods::Get16(v)));
    case kTypeInteger: return std::to_string(static_cast<int32_t>(ods::Get32(v)));
    case kTypeNumeric:
    case kTypeDecimal:
      // The scale is read from the two bytes after the 64-bit value and not from the column, so a
      // value delivered with the wrong scale shows up as a difference.
      return NumericText(static_cast<int64_t>(ods::Get64(v)), static_cast<int16_t>(ods::Get16(v + 8)));
    case kTypeFloat: {
      float f;
      std::memcpy(&f, v, 4);
      return FloatText(f);
    }
    case kTypeDouble: {
      double d;
      std::memcpy(&d, v, 8);
      return DoubleText(d);
    }
    case kTypeDate: return DateText(static_cast<int32_t>(ods::Get32(v)));
    case kTypeTime: return TimeText(ods::Get32(v));
    case kTypeTimestamp: return DateText(static_cast<int32_t>(ods::Get32(v))) + " " + TimeText(ods::Get32(v + 4));
    case kTypeBoolean: return v[0] ? "<true>" : "<false>";
    case kTypeBlob: {
      // The fetched bytes only tell ReadBlob which blob to read; the content takes this second
      // step and is copied by its size, so it may hold zero bytes.
      const BlobData* blob = table.ReadBlob(v);
      return blob != nullptr ? std::string(blob->text(), blob->size()) : "<unreadable>";
    }
    // A column type without a case above yields a text that the engine's value will not match, so
    // the comparison fails instead of passing unnoticed.
    default: return "<type>";
  }
}

// Brings the engine's text into the form that ValueText gives. Only floating point and character
// columns are touched; dates, times and exact numbers must match to the character. A DOUBLE
// retyped to VARCHAR counts as text here, so its digits are compared as the engine wrote them.
std::string EngineText(const FieldInfo& column, const std::string& text) {
  // Must come first: strtod would turn "<null>" into 0, and a NULL would then compare equal to a
  // real zero.
  if (text == "<null>") return text;
  switch (column.typeCode) {
    case kTypeFloat: return FloatText(std::strtof(text.c_str(), nullptr));
    case kTypeDouble: return DoubleText(std::strtod(text.c_str(), nullptr));
    case kTypeChar:
    case kTypeVarchar: return TrimRight(text);
    default: return text;
  }
}

// The table's columns as the engine's catalog describes them now.
std::vector<FieldInfo> CurrentColumns(const std::string& path, const std::string& table) {
  std::vector<FieldInfo> columns;
  // COALESCE is needed for the nullable catalog columns, since std::stoi throws on a text that is
  // not a number.
  for (const auto& row : fbtest::Select(
           path,
           "SELECT TRIM(rf.RDB$FIELD_NAME), rf.RDB$FIELD_ID, f.RDB$FIELD_TYPE, COALESCE(f.RDB$FIELD_SUB_TYPE, 0), "
           "f.RDB$FIELD_LENGTH, COALESCE(f.RDB$FIELD_SCALE, 0) FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f "
           "ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE WHERE rf.RDB$RELATION_NAME = '" +
               table + "' ORDER BY rf.RDB$FIELD_POSITION")) {
    // Column takes its arguments in another order than the SELECT lists them: type (2), length
    // (4), field id (1), sub type (3), scale (5). The id and the position are separate things:
    // dropping GONE from table A moves later columns up in position.
    columns.push_back(Column(row[0].c_str(), static_cast<uint16_t>(std::stoi(row[2])),
                             static_cast<uint16_t>(std::stoi(row[4])), static_cast<uint16_t>(std::stoi(row[1])),
                             static_cast<uint16_t>(std::stoi(row[3])), static_cast<int16_t>(std::stoi(row[5]))));
  }
  return columns;
}

// Reads `table` (whose first column is the INTEGER key ID) and compares every value of
// every row with the engine's.
void ExpectTableAsTheEngineReadsIt(const std::string& path, const std::string& table) {
  const std::vector<FieldInfo> columns = CurrentColumns(path, table);
  ASSERT_FALSE(columns.empty());
  const auto relation = fbtest::Select(path, "SELECT RDB$RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" +
                                                 table + "'");
  ASSERT_EQ(relation.size(), 1u);
  std::string select;
  // Naming the columns in catalog order makes index i mean the same column in the engine's rows
  // and in ours.
  for (const FieldInfo& c : columns) select += (select.empty() ? "SELECT " : ", ") + std::string(c.name);
  const Rows engine = fbtest::Select(path, select + " FROM " + table + " ORDER BY ID");
  // Without rows the comparison below would pass without having checked a single value.
  ASSERT_FALSE(engine.empty());

  EngineFile file;
  ASSERT_TRUE(file.Open(path, columns, static_cast<uint32_t>(std::stoi(relation[0][0]))));
  // With a single format no row could be of an older one, and the test would prove nothing.
  ASSERT_GE(file.table.properties.formats.size(), 2u);
  std::map<int64_t, std::vector<std::string>> ours;
  // A result of 1 is given both at the end and when the move had to pass over slots without a row.
  // The loop therefore asks AtEnd for the end and stops only on negative results.
  for (int r = file.table.MoveFirst(true); !file.table.AtEnd() && r >= 0; r = file.table.MoveNext(true)) {
    std::vector<std::string> row;
    for (const FieldInfo& c : columns) row.push_back(ValueText(file.table, c));
    // Keyed by ID because the file is walked in storage order. std::stoll throws on "<null>" or
    // "<unreadable>", so the first column has to be a readable NOT NULL integer.
    ours[std::stoll(row[0])] = row;
  }
  ASSERT_EQ(ours.size(), engine.size());
  for (const auto& expected : engine) {
    const auto found = ours.find(std::stoll(expected[0]));
    // Fatal, because the loop below dereferences the iterator; the values are then compared with
    // EXPECT, so one run reports every column that differs.
    ASSERT_NE(found, ours.end()) << table << " row " << expected[0];
    for (size_t i = 0; i < columns.size(); ++i) {
      EXPECT_EQ(found->second[i], EngineText(columns[i], expected[i]))
          << table << " row " << expected[0] << " column " << columns[i].name;
    }
  }
}

// Every change of type that the engine accepts for a column with rows, and a column
// changed twice (its oldest rows are converted from their own type directly).
const char kRetypedScript[] = R"(
CREATE TABLE R (ID INTEGER NOT NULL,
  S_I SMALLINT, I_B INTEGER, S_N SMALLINT, N_P NUMERIC(4,2), N_S NUMERIC(9,2), N_I NUMERIC(9,2),
  I_D INTEGER, N_D NUMERIC(9,2), F_D FLOAT,
  C_C CHAR(3), V_V VARCHAR(5), C_V CHAR(4), V_C VARCHAR(4), O_V CHAR(3) CHARACTER SET NONE,
  I_C INTEGER, N_V NUMERIC(9,3), D_V DOUBLE PRECISION, F_V FLOAT, B_V BIGINT,
  DT_TS DATE, TS_DT TIMESTAMP, TS_T TIMESTAMP, DT_V DATE, T_V TIME, TS_V TIMESTAMP,
  TWICE TIMESTAMP, KEEP VARCHAR(10), BL BLOB SUB_TYPE TEXT, BO BOOLEAN);
COMMIT;
INSERT INTO R VALUES (1, -3, -7, 300, -12.34, 123.45, 2.5, 12, 1.25, 0.1,
  'ab''', 'xy ', 'abcd', 'q', 'n''o',
  -7, -0.05, 1.5, 2.25, 9000000000000000000,
  '2020-01-02', '2020-01-02 13:14:15.1234', '2020-01-02 13:14:15.1234', '0001-01-01', '00:00:00',
  '1858-11-17 00:00:00.0001', '2024-02-29 23:59:59.9999', 'keep', 'blob one', TRUE);
INSERT INTO R VALUES (2, 32767, 2147483647, -32768, 99.99, -123.45, -2.5, -2147483648, -0.01, -1.5e10,
  'жёл', 'Grüße', 'a', 'wxyz', 'abc',
  2147483647, 123456.789, -2.5e300, -123456.789, -9223372036854775808,
  '9999-12-31', '2000-02-29 00:00:00', '2000-02-29 12:00:00', '9999-12-31', '23:59:59.9999',
  '2024-02-29 13:05:09.5', '1999-12-31 00:00:00', NULL, NULL, FALSE);
INSERT INTO R (ID) VALUES (3);
INSERT INTO R VALUES (4, 0, 0, 0, 0.05, -0.05, -0.5, 0, 0.04, 1e10,
  '', '', '', '', '',
  0, 0, 1.5e-25, 1e10, 0,
  '1858-11-17', '1858-11-17 00:00:00', '1858-11-17 00:00:00', '1858-11-17', '12:00:00',
  '0001-01-01 00:00:00', '2001-01-01 01:01:01', '', '', FALSE);
INSERT INTO R (ID, N_S, N_I) VALUES (5, 0.04, 0.49);
COMMIT;
ALTER TABLE R ALTER S_I TYPE INTEGER, ALTER I_B TYPE BIGINT, ALTER S_N TYPE NUMERIC(9,2),
  ALTER N_P TYPE NUMERIC(9,2), ALTER N_S TYPE NUMERIC(18,1), ALTER N_I TYPE INTEGER,
  ALTER I_D TYPE DOUBLE PRECISION, ALTER N_D TYPE DOUBLE PRECISION, ALTER F_D TYPE DOUBLE PRECISION,
  ALTER C_C TYPE CHAR(8), ALTER V_V TYPE VARCHAR(30), ALTER C_V TYPE VARCHAR(10), ALTER V_C TYPE CHAR(10),
  ALTER O_V TYPE VARCHAR(6) CHARACTER SET NONE,
  ALTER I_C TYPE CHAR(12), ALTER N_V TYPE VARCHAR(20), ALTER D_V TYPE VARCHAR(40), ALTER F_V TYPE VARCHAR(30),
  ALTER B_V TYPE VARCHAR(25), ALTER DT_TS TYPE TIMESTAMP, ALTER TS_DT TYPE DATE, ALTER TS_T TYPE TIME,
  ALTER DT_V TYPE VARCHAR(20), ALTER T_V TYPE VARCHAR(20), ALTER TS_V TYPE VARCHAR(30), ALTER TWICE TYPE DATE;
COMMIT;
INSERT INTO R VALUES (6, 70000, 5000000000, 1.25, 1234567.89, 12345678901234567.8, 7, 0.5, 0.25, 0.125,
  'abcdefgh', 'thirty characters are here now', 'ten chars!', 'new', 'sixsix',
  'twelve chars', 'text', 'double', 'float', 'bigint',
  '2020-01-02 03:04:05.0006', '2020-01-02', '03:04:05.0006', 'date', 'time', 'timestamp',
  '2020-01-01', 'keep 6', 'blob six', TRUE);
COMMIT;
ALTER TABLE R ALTER TWICE TYPE VARCHAR(30);
COMMIT;
INSERT INTO R (ID, TWICE) VALUES (7, 'now a text');
COMMIT;
)";

// No expected values are written down: the engine reads the same file and supplies them. Rows 1 to
// 5 were stored before the first change, row 6 between the two and row 7 after both. TWICE is thus
// stored as TIMESTAMP, then DATE, then VARCHAR, and all three must read as VARCHAR.
TEST(OlderFormats, RetypedColumnsReadAsTheEngineConvertsThem) {
  REQUIRE_ENGINE();
  const std::string path = fbtest::TempDir() + "/retyped.fdb";
  // UTF8 makes lengths in bytes and in characters differ: 'жёл' fills a CHAR(3) but takes six
  // bytes.
  ASSERT_TRUE(fbtest::CreateDatabase(path, kRetypedScript, 4096, "UTF8"));
  ExpectTableAsTheEngineReadsIt(path, "R");
}

// NOT NULL columns added with a DEFAULT: rows written before read the default that the
// first later format stored (not a default set afterwards), converted to the column's
// type of now; a nullable column added with a DEFAULT reads NULL; a dropped column
// leaves an empty descriptor behind.
const char kAddedScript[] = R"(
CREATE DOMAIN D_DOM AS VARCHAR(6) DEFAULT 'dom' NOT NULL;
CREATE TABLE A (ID INTEGER NOT NULL, V VARCHAR(10), GONE INTEGER);
COMMIT;
INSERT INTO A VALUES (1, 'one', 10);
INSERT INTO A VALUES (2, NULL, NULL);
COMMIT;
ALTER TABLE A ADD N INTEGER DEFAULT 5 NOT NULL;
ALTER TABLE A ADD S VARCHAR(10) DEFAULT 'x' NOT NULL;
COMMIT;
INSERT INTO A VALUES (3, 'three', 30, 6, 'y');
COMMIT;
ALTER TABLE A ALTER N SET DEFAULT 9;
ALTER TABLE A DROP GONE;
ALTER TABLE A ADD C CHAR(4) DEFAULT 'ab' NOT NULL;
ALTER TABLE A ADD DT DATE DEFAULT '2020-01-02' NOT NULL;
ALTER TABLE A ADD TS TIMESTAMP DEFAULT '2001-02-03 04:05:06.7' NOT NULL;
ALTER TABLE A ADD NU NUMERIC(15,3) DEFAULT 1.25 NOT NULL;
ALTER TABLE A ADD DB DOUBLE PRECISION DEFAULT 2 NOT NULL;
ALTER TABLE A ADD B BOOLEAN DEFAULT TRUE NOT NULL;
ALTER TABLE A ADD NUL BIGINT DEFAULT 77;
ALTER TABLE A ADD DM D_DOM;
ALTER TABLE A ADD BL BLOB SUB_TYPE TEXT DEFAULT 'hello' NOT NULL;
COMMIT;
INSERT INTO A (ID, V) VALUES (4, 'four');
COMMIT;
ALTER TABLE A ALTER N TYPE BIGINT;
ALTER TABLE A ALTER S TYPE VARCHAR(20);
ALTER TABLE A ALTER NU TYPE NUMERIC(18,2);
COMMIT;
INSERT INTO A (ID, V, N, S) VALUES (5, 'five', 5000000000, 'twenty characters...');
COMMIT;
)";

TEST(OlderFormats, AddedNotNullColumnsReadTheirStoredDefault) {
  REQUIRE_ENGINE();
  const std::string path = fbtest::TempDir() + "/added.fdb";
  ASSERT_TRUE(fbtest::CreateDatabase(path, kAddedScript, 4096, "UTF8"));
  // A fatal failure in the helper ends only the helper. The checks below still run, and so they
  // look up the columns and the relation id for themselves.
  ExpectTableAsTheEngineReadsIt(path, "A");

  // The first row reads the default N had when it was added (5), not the one set later.
  EngineFile file;
  const std::vector<FieldInfo> columns = CurrentColumns(path, "A");
  const auto relation = fbtest::Select(path, "SELECT RDB$RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'A'");
  ASSERT_EQ(relation.size(), 1u);
  ASSERT_TRUE(file.Open(path, columns, static_cast<uint32_t>(std::stoi(relation[0][0]))));
  // With GONE dropped, N follows ID and V and stands at index 2. The name check on the next line
  // stops the test if the script's column order changes.
  const FieldInfo& n = columns[2];
  ASSERT_STREQ(n.name, "N");
  bool seen = false;
  for (int r = file.table.MoveFirst(true); !file.table.AtEnd() && r >= 0; r = file.table.MoveNext(true)) {
    // An INTEGER is delivered as four bytes, so an int32_t can take it directly.
    int32_t id = 0;
    ASSERT_EQ(file.table.GetFieldValue(columns[0], &id), kOk);
    if (id != 1) continue;
    seen = true;
    const uint8_t* bytes = nullptr;
    const FieldDescriptor* stored = file.table.MissingFieldDefault(n, &bytes);
    ASSERT_NE(stored, nullptr);
    // The default keeps the type N had when it was added, INTEGER, although the column is BIGINT
    // by now. MissingFieldDefault hands it out unconverted; the conversion shows in the values
    // compared by the helper above.
    EXPECT_EQ(stored->dataType, ods::kDtypeLong);
    EXPECT_EQ(ods::Get32(bytes), 5u);
    // The row itself holds nothing for N, yet it must not count as NULL, because the stored
    // default stands in for the value.
    EXPECT_FALSE(file.table.FieldIsNull(n));
    // ID is stored in every row: no default.
    EXPECT_EQ(file.table.MissingFieldDefault(columns[0], &bytes), nullptr);
  }
  // Guards against a walk that never meets row 1, which would skip every check in the loop and
  // still pass.
  EXPECT_TRUE(seen);
}

}  // namespace
