/*
 * Checks how AppendStoredValue turns the bytes of a decoded row into SQL literals. Each test puts
 * raw values into a Row, keeps the offsets it gets back, and passes one of them with a stored type
 * and a column kind to Value, which checks the result code and returns the text. The stored type
 * says how the bytes are read, while the column kind can change how the value is written.
 */
#include "script/rows/row_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using script::ValueResult;

// A decoded row built value by value.
struct Row {
  // All values of one test row have to fit in here.
  uint8_t bytes[256] = {};
  uint32_t size = 0;
  template <typename T>
  uint32_t Put(T value) {
    return PutBytes(&value, sizeof value);
  }
  // Values lie back to back without alignment, and the offset returned is where this one starts.
  uint32_t PutBytes(const void* data, size_t n) {
    const uint32_t at = size;
    std::memcpy(bytes + at, data, n);
    size += static_cast<uint32_t>(n);
    return at;
  }
};

FieldDescriptor Stored(uint8_t type, uint16_t length = 0, int8_t scale = 0) {
  FieldDescriptor d;
  d.dataType = type;
  d.length = length;
  d.scale = scale;
  return d;
}

std::string Value(const Row& row, const FieldDescriptor& stored, uint32_t at,
                  script::ColumnKind kind = script::ColumnKind::kInteger, int charset = 0,
                  ValueResult expected = ValueResult::kWritten) {
  std::string out;
  script::ColumnExtras extras;
  extras.charsetId = charset;
  // The end of the row is passed as row.size, not as the size of the array, so reading past the
  // values put in counts as damage.
  EXPECT_EQ(script::AppendStoredValue(out, stored, kind, extras, row.bytes, row.size, at),
            expected);
  return out;
}

TEST(RowValues, Texts) {
  Row row;
  const uint32_t charAt = row.PutBytes("O'Brien   ", 10);
  const uint32_t varAt = row.Put<uint16_t>(5);
  row.PutBytes("ab  \n", 5);
  row.PutBytes("xxx", 3);  // room the stored length does not cover
  const uint32_t octetsAt = row.PutBytes("\0\xFF ", 3);
  const uint32_t zeroAt = row.PutBytes("a\0b", 3);
  const uint32_t crlfAt = row.PutBytes("a\r\nb", 4);
  // The blanks that pad a CHAR are cut and the quote is doubled.
  EXPECT_EQ(Value(row, Stored(ods::kDtypeText, 10), charAt), "'O''Brien'");
  EXPECT_EQ(Value(row, Stored(ods::kDtypeVarying, 10), varAt), "'ab  \n'");  // blanks kept
  // OCTETS are bytes, not text, so the trailing blank stays as 20.
  EXPECT_EQ(Value(row, Stored(ods::kDtypeText, 3), octetsAt, script::ColumnKind::kChar,
                  script::kCharsetOctets),
            "X'00FF20'");
  // A zero byte also sends the whole text to hexadecimal.
  EXPECT_EQ(Value(row, Stored(ods::kDtypeText, 3), zeroAt), "X'610062'");
  // isql drops the CR of a CR LF inside a string: such a text goes in hexadecimal.
  EXPECT_EQ(Value(row, Stored(ods::kDtypeText, 4), crlfAt), "X'610D0A62'");
}

TEST(RowValues, ValuesOutsideTheRowAreDamage) {
  Row row;
  const uint32_t varAt = row.Put<uint16_t>(200);  // longer than the column
  row.PutBytes("abcd", 4);
  EXPECT_EQ(Value(row, Stored(ods::kDtypeVarying, 6), varAt, script::ColumnKind::kVarchar, 0,
                  ValueResult::kDamaged),
            "");
  // The row is 6 bytes long and the read starts at 4, so a four-byte integer would end 2 bytes
  // past it.
  EXPECT_EQ(Value(row, Stored(ods::kDtypeLong), row.size - 2, script::ColumnKind::kInteger, 0,
                  ValueResult::kDamaged),
            "");
}

TEST(RowValues, InfinitiesNaNAndNegativeZeroAreValues) {
  Row row;
  const uint32_t nanAt = row.Put(std::copysign(std::nan(""), -1.0));
  const uint32_t infAt = row.Put(-std::numeric_limits<double>::infinity());
  const uint32_t zeroAt = row.Put(-0.0f);
  // SQL has no literals for these values, so expressions yield them: LOG(1, 1) divides 0 by 0, and
  // LOG(1, 2) divides ln 2 by 0. The sign of the NaN is not written.
  EXPECT_EQ(Value(row, Stored(ods::kDtypeDouble), nanAt, script::ColumnKind::kDouble), "LOG(1, 1)");
  EXPECT_EQ(Value(row, Stored(ods::kDtypeDouble), infAt, script::ColumnKind::kDouble), "-LOG(1, 2)");
  // The exponent makes this a floating-point literal; a plain -0 would be an integer and lose the
  // sign.
  EXPECT_EQ(Value(row, Stored(ods::kDtypeReal), zeroAt, script::ColumnKind::kFloat), "-0e0");
}

TEST(RowValues, NumbersDatesAndTimes) {
  Row row;
  const uint32_t shortAt = row.Put<int16_t>(-100);
  const uint32_t bigAt = row.Put<int64_t>(-9000000000000000000);
  const uint32_t zeroScaleAt = row.Put<int32_t>(7);
  const uint32_t floatAt = row.Put(0.1f);
  const uint32_t dateAt = row.Put<int32_t>(51544);
  // This many days lead far beyond the year 9999, the last one a date can hold.
  const uint32_t badDateAt = row.Put<int32_t>(9999999);
  // Times count ten-thousandths of a second: 471095000 is 47109.5 seconds, or 13 hours, 5 minutes
  // and 9.5 seconds.
  const uint32_t timeAt = row.Put<uint32_t>(471095000);
  // A timestamp is a day number followed by a time: day 0 is 1858-11-17, and 10000 is one second.
  const uint32_t stampAt = row.Put<int32_t>(0);
  row.Put<uint32_t>(10000);
  const uint32_t boolAt = row.Put<uint8_t>(1);
  row.Put<uint8_t>(0);
  using K = script::ColumnKind;
  // Scale -2 puts the point two digits from the right, so -100 becomes -1.00.
  EXPECT_EQ(Value(row, Stored(ods::kDtypeShort, 2, -2), shortAt, K::kScaled), "-1.00");
  EXPECT_EQ(Value(row, Stored(ods::kDtypeInt64), bigAt, K::kBigint), "-9000000000000000000");
  Row smallest;
  smallest.Put(std::numeric_limits<int64_t>::min());
  // The digits of the smallest value without their minus exceed a BIGINT by one, hence the
  // subtraction.
  EXPECT_EQ(Value(smallest, Stored(ods::kDtypeInt64), 0, K::kBigint),
            "(-9223372036854775807 - 1)");
  EXPECT_EQ(Value(row, Stored(ods::kDtypeLong), zeroScaleAt, K::kScaled), "7.");
  EXPECT_EQ(Value(row, Stored(ods::kDtypeLong), zeroScaleAt, K::kInteger), "7");
  // A value stored as INTEGER in an older format of a column that is NUMERIC now.
  EXPECT_EQ(Value(row, Stored(ods::kDtypeLong), zeroScaleAt, K::kScaled), "7.");
  // The shortest digits that give the same float are written, not its longer expansion as a
  // double.
  EXPECT_EQ(Value(row, Stored(ods::kDtypeReal), floatAt, K::kFloat), "0.1");
  EXPECT_EQ(Value(row, Stored(ods::kDtypeSqlDate), dateAt, K::kDate), "DATE '2000-01-01'");
  EXPECT_EQ(
      Value(row, Stored(ods::kDtypeSqlDate), badDateAt, K::kDate, 0, ValueResult::kInvalidDate),
      "");
  EXPECT_EQ(Value(row, Stored(ods::kDtypeSqlTime), timeAt, K::kTime), "TIME '13:05:09.5000'");
  EXPECT_EQ(Value(row, Stored(ods::kDtypeTimestamp), stampAt, K::kTimestamp),
            "TIMESTAMP '1858-11-17 00:00:01'");
  EXPECT_EQ(Value(row, Stored(ods::kDtypeBoolean), boolAt, K::kBoolean), "TRUE");
  EXPECT_EQ(Value(row, Stored(ods::kDtypeBoolean), boolAt + 1, K::kBoolean), "FALSE");
}

}  // namespace
