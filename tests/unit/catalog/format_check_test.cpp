// The checks a decoded value must pass before a format is trusted with a table's
// records: one table of stored values, each plausible or not for its type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalog/format_check.h"
#include "catalog/relation_sources.h"
#include "ods/layout.h"

namespace {

constexpr uint32_t kRelation = 130;

FieldDescriptor Field(uint8_t type, uint16_t length, int16_t subType = 0, int8_t scale = 0) {
  FieldDescriptor d;
  d.dataType = type;
  d.length = length;
  d.subType = subType;
  d.scale = scale;
  d.offset = 4;
  return d;
}

std::vector<uint8_t> Record(const std::vector<uint8_t>& value) {
  std::vector<uint8_t> record(4, 0);
  record.insert(record.end(), value.begin(), value.end());
  return record;
}

std::vector<uint8_t> Le32(uint32_t a, uint32_t b = 0, bool two = false) {
  std::vector<uint8_t> out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(a >> (8 * i)));
  if (two)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(b >> (8 * i)));
  return out;
}

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(FormatCheck, JudgesEachStoredValueByItsType) {
  using namespace ods;
  struct Case {
    const char* what;
    FieldDescriptor field;
    std::vector<uint8_t> value;
    bool plausible;
  };
  const std::vector<uint8_t> varying{3, 0, 'a', 'b', 'c', 0};
  const std::vector<uint8_t> tooLong{9, 0, 'a', 'b', 'c', 0};
  const Case cases[] = {
      {"date 2024-02-29", Field(kDtypeSqlDate, 4), Le32(60369), true},
      {"date 0001-01-01", Field(kDtypeSqlDate, 4), Le32(static_cast<uint32_t>(-678575)), true},
      {"date before year 1", Field(kDtypeSqlDate, 4), Le32(static_cast<uint32_t>(-678576)), false},
      {"date after year 9999", Field(kDtypeSqlDate, 4), Le32(2973484), false},
      {"time 23:59:59.9999", Field(kDtypeSqlTime, 4), Le32(863999999), true},
      {"time of 24 hours", Field(kDtypeSqlTime, 4), Le32(864000000), false},
      {"timestamp", Field(kDtypeTimestamp, 8), Le32(58849, 324000000, true), true},
      {"timestamp with a day's time too long", Field(kDtypeTimestamp, 8), Le32(58849, 900000000, true), false},
      {"boolean true", Field(kDtypeBoolean, 1), {1}, true},
      {"boolean 2", Field(kDtypeBoolean, 1), {2}, false},
      {"varying within its length", Field(kDtypeVarying, 6), varying, true},
      {"varying longer than declared", Field(kDtypeVarying, 6), tooLong, false},
      {"UTF8 text", Field(kDtypeText, 4, 4), Text("\xC3\xBC  "), true},
      {"UTF8 text cut in a sequence", Field(kDtypeText, 4, 4), Text("ab\xC3 "), false},
      {"UTF8 overlong form", Field(kDtypeText, 2, 4), Text("\xC0\xAF"), false},
      {"any byte in NONE", Field(kDtypeText, 2, 0), Text("\xC0\xAF"), true},
      {"ASCII above 127", Field(kDtypeText, 2, 2), Text("a\x80"), false},
      {"blob id of the relation", Field(kDtypeBlob, 8), Le32(kRelation, 17, true), true},
      {"blob id of another relation", Field(kDtypeBlob, 8), Le32(131, 17, true), false},
      {"empty blob id of older versions", Field(kDtypeBlob, 8), Le32(0, 0, true), true},
      // The engine stores infinities and its own NaN; a NaN with a payload is none of its values.
      {"double NaN of the engine", Field(kDtypeDouble, 8), Le32(0, 0xFFF80000, true), true},
      {"double NaN with a payload", Field(kDtypeDouble, 8), Le32(5, 0x7FF80000, true), false},
      {"double -Infinity", Field(kDtypeDouble, 8), Le32(0, 0xFFF00000, true), true},
      {"float NaN with a payload", Field(kDtypeReal, 4), Le32(0x7FC00001), false},
      {"float Infinity", Field(kDtypeReal, 4), Le32(0x7F800000), true},
      {"double 1.5", Field(kDtypeDouble, 8), Le32(0, 0x3FF80000, true), true},
      {"any integer", Field(kDtypeLong, 4), Le32(0xFFFFFFFF), true},
      {"value beyond the record", Field(kDtypeLong, 4), {1, 2}, false},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> record = Record(c.value);
    EXPECT_EQ(catalog::StoredValuePlausible(c.field, record.data(), static_cast<uint32_t>(record.size()), kRelation),
              c.plausible)
        << c.what;
  }
}

}  // namespace

// The layouts tried for records no stored format decodes: every shorter column list an
// older format may have had, and never more than a bounded number, whatever field ids a
// damaged catalog gives (a field id of 65,000 once made 130,000 layouts of 65,000 fields).
TEST(FormatCheck, LayoutsTriedAreTheShorterListsAndBounded) {
  const auto counts = [](std::vector<uint32_t> ids) {
    std::vector<FieldInfo> columns(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      columns[i].fieldId = static_cast<uint16_t>(ids[i]);
      columns[i].typeCode = kTypeInteger;
    }
    return LayoutFieldCounts(columns);
  };
  EXPECT_EQ(counts({0, 1, 2, 3, 4}), (std::vector<uint32_t>{5, 4, 3, 2, 1}));
  // A gap of field ids: the count at which the null-flag area grows lies in it.
  EXPECT_EQ(counts({0, 1, 40}), (std::vector<uint32_t>{41, 32, 2, 1}));
  const std::vector<uint32_t> damaged = counts({0, 1, 2, 65000});
  ASSERT_EQ(damaged.size(), 256u);
  EXPECT_EQ(damaged.front(), 65001u);
  EXPECT_TRUE(counts({}).empty());
}
