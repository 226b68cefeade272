// Converting values of an older stored form: the cases that no change of type the
// engine accepts can produce in a file (overflow, narrow texts, damage), with the
// engine's own results where it has one (measured with CAST, which converts alike).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "ods/layout.h"
#include "ods/stored_value.h"
#include "ods_test_util.h"

namespace {

using odstest::Column;

FieldDescriptor Stored(uint8_t type, uint16_t length, int8_t scale = 0, int16_t subType = 0) {
  FieldDescriptor d;
  d.dataType = type;
  d.length = length;
  d.scale = scale;
  d.subType = subType;
  return d;
}

std::vector<uint8_t> Bytes64(uint64_t v, size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  return bytes;
}

std::vector<uint8_t> DoubleBytes(double d) {
  std::vector<uint8_t> bytes(8);
  std::memcpy(bytes.data(), &d, 8);
  return bytes;
}

std::vector<uint8_t> TextBytes(const std::string& text) { return {text.begin(), text.end()}; }

// The converted value as text, or "refused".
std::string Converted(const FieldDescriptor& stored, const std::vector<uint8_t>& bytes, const FieldInfo& column) {
  uint8_t out[200] = {};
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  if (ods::ConvertStoredValue(stored, bytes.data(), size, size, 0, column, out) != kOk) return "refused";
  switch (column.typeCode) {
    case kTypeChar:
    case kTypeVarchar: return reinterpret_cast<char*>(out);
    case kTypeInteger: return std::to_string(static_cast<int32_t>(ods::Get32(out)));
    case kTypeSmallint: return std::to_string(static_cast<int16_t>(ods::Get16(out)));
    case kTypeNumeric:
      return std::to_string(static_cast<int64_t>(ods::Get64(out))) + "e" +
             std::to_string(static_cast<int16_t>(ods::Get16(out + 8)));
    case kTypeDouble: {
      double d;
      std::memcpy(&d, out, 8);
      return std::to_string(d);
    }
    case kTypeTimestamp: return std::to_string(ods::Get32(out)) + "/" + std::to_string(ods::Get32(out + 4));
    default: return "?";
  }
}

TEST(StoredValues, ConvertAsTheEngineDoes) {
  odstest::OdsVersion version(12, 0x80);
  using namespace ods;
  const FieldInfo integer = Column("I", kRdbLong, 4, 0);
  const FieldInfo smallint = Column("S", kRdbShort, 2, 0);
  const FieldInfo numeric9 = Column("N", kRdbLong, 4, 0, 1, -2);
  const FieldInfo numeric18 = Column("N", kRdbInt64, 8, 0, 1, -1);
  const FieldInfo dbl = Column("D", kRdbDouble, 8, 0);
  const FieldInfo timestamp = Column("T", kRdbTimestamp, 8, 0);
  auto chars = [](uint16_t n) { return Column("C", kRdbText, n, 0); };
  auto varchar = [](uint16_t n) { return Column("V", kRdbVarying, n, 0); };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    FieldDescriptor stored;
    std::vector<uint8_t> bytes;
    FieldInfo column;
    std::string expected;
  } cases[] = {
      // Dropped digits round half away from zero by the last one.
      {Stored(kDtypeLong, 4, -2), Bytes64(12345, 4), numeric18, "1235e-1"},
      {Stored(kDtypeLong, 4, -2), Bytes64(static_cast<uint64_t>(-12345), 4), numeric18, "-1235e-1"},
      {Stored(kDtypeLong, 4, -2), Bytes64(static_cast<uint64_t>(-125), 4), integer, "-1"},
      {Stored(kDtypeLong, 4, -2), Bytes64(149, 4), integer, "1"},
      {Stored(kDtypeShort, 2), Bytes64(static_cast<uint64_t>(-300), 2), numeric9, "-30000e-2"},
      // A value beyond the column's storage is refused (the engine reports an overflow).
      {Stored(kDtypeInt64, 8), Bytes64(5000000000, 8), integer, "refused"},
      {Stored(kDtypeLong, 4), Bytes64(40000, 4), smallint, "refused"},
      {Stored(kDtypeInt64, 8), Bytes64(1000000000000000000, 8), numeric18, "refused"},
      {Stored(kDtypeDouble, 8), DoubleBytes(-2.5), integer, "-3"},
      {Stored(kDtypeDouble, 8), DoubleBytes(nan), integer, "refused"},
      {Stored(kDtypeLong, 4, -2), Bytes64(125, 4), dbl, "1.250000"},
      // Texts: only padding is cut.
      {Stored(kDtypeText, 6), TextBytes("ab    "), chars(2), "ab"},
      {Stored(kDtypeText, 3), TextBytes("abc"), chars(2), "refused"},
      {Stored(kDtypeText, 4, 0, 1), {'a', 'b', 0, 0}, varchar(2), "ab"},
      {Stored(kDtypeVarying, 5), {4, 0, 'a', 'b', 'c', 'd'}, varchar(10), "refused"},  // longer than stored
      // Exact numbers as text: "-0.05", a positive scale appends zeros; a text longer than
      // the column is refused.
      {Stored(kDtypeLong, 4, -2), Bytes64(static_cast<uint64_t>(-5), 4), varchar(10), "-0.05"},
      {Stored(kDtypeLong, 4, 2), Bytes64(7, 4), varchar(10), "700"},
      {Stored(kDtypeLong, 4), Bytes64(static_cast<uint64_t>(-7), 4), chars(1), "refused"},
      // FLOAT and DOUBLE as text: a positive number keeps a place for its sign, and the
      // digits shrink to the column's bytes (at most 23 characters).
      {Stored(kDtypeDouble, 8), DoubleBytes(1.5), varchar(17), "1.50000000000000"},
      {Stored(kDtypeDouble, 8), DoubleBytes(-1.5), varchar(17), "-1.50000000000000"},
      {Stored(kDtypeDouble, 8), DoubleBytes(1.5), varchar(18), "1.500000000000000"},
      {Stored(kDtypeDouble, 8), DoubleBytes(123.45), varchar(5), "123."},
      {Stored(kDtypeDouble, 8), DoubleBytes(1.5e-25), varchar(15), "1.50000000e-25"},
      {Stored(kDtypeDouble, 8), DoubleBytes(123456), varchar(3), "refused"},
      {Stored(kDtypeDouble, 8), DoubleBytes(-2.5e300), varchar(160), "-2.500000000000000e+300"},
      // Dates and times; TIME has no date to become a TIMESTAMP with.
      {Stored(kDtypeSqlDate, 4), Bytes64(58850, 4), timestamp, "58850/0"},
      {Stored(kDtypeSqlTime, 4), Bytes64(1000, 4), timestamp, "refused"},
      {Stored(kDtypeTimestamp, 8), Bytes64((uint64_t{475551234} << 32) | 58850, 8), varchar(30),
       "2020-01-02 13:12:35.1234"},
      {Stored(kDtypeSqlDate, 4), Bytes64(static_cast<uint64_t>(-678575), 4), varchar(10), "0001-01-01"},
      {Stored(kDtypeBoolean, 1), {1}, varchar(10), "TRUE"},
      // Texts are not turned into numbers (the engine refuses that change of type).
      {Stored(kDtypeText, 2), TextBytes("12"), integer, "refused"},
      // Nothing is read beyond the bytes that hold values.
      {Stored(kDtypeInt64, 8), Bytes64(1, 4), numeric18, "refused"},
      {Stored(kDtypeText, 8), TextBytes("abc"), chars(8), "refused"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Converted(c.stored, c.bytes, c.column), c.expected)
        << "type " << int(c.stored.dataType) << " to " << c.column.name << "(" << c.column.length << ")";
  }
}

TEST(StoredValues, BooleanIsAFirebirdTypeAndArraysKeepTheirId) {
  const FieldDescriptor boolean = Stored(ods::kDtypeBoolean, 1);
  {
    odstest::OdsVersion firebird(12, 0x80);
    EXPECT_TRUE(ods::StoredTypeKnown(boolean));
  }
  odstest::OdsVersion interbase(11, 0);
  EXPECT_FALSE(ods::StoredTypeKnown(boolean));
  // An INTEGER[1:4] column carries its element's type; its record holds the array id.
  EXPECT_TRUE(ods::StoredAsColumn(Stored(ods::kDtypeArray, 8), Column("A", kRdbLong, 4, 0)));
  EXPECT_FALSE(ods::StoredAsColumn(Stored(ods::kDtypeLong, 4, -2), Column("N", kRdbLong, 4, 0, 1, -1)));
  EXPECT_TRUE(ods::StoredAsColumn(Stored(ods::kDtypeVarying, 12), Column("V", kRdbVarying, 10, 0)));
}

}  // namespace
