// Literals of Firebird 4's value types, from their stored bytes.
#include "script/rows/wide_values.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ods/layout.h"

namespace script {
namespace {

std::string Int128(uint64_t high, uint64_t low, int scale = 0, bool scaled = false) {
  uint8_t bytes[16];
  ods::Put64(bytes, low);
  ods::Put64(bytes + 8, high);
  std::string out;
  AppendInt128Text(out, bytes, scale, scaled);
  return out;
}

TEST(WideValues, Int128Texts) {
  struct Case {
    uint64_t high, low;
    int scale;
    bool scaled;
    const char* text;
  } cases[] = {
      {0, 0, 0, false, "0"},
      {~0ull, ~0ull, 0, false, "-1"},
      {0, 1000000000000000000ull, 0, false, "1000000000000000000"},
      {0x7FFFFFFFFFFFFFFFull, ~0ull, 0, false, "170141183460469231731687303715884105727"},
      {0x8000000000000000ull, 0, 0, false, "(-170141183460469231731687303715884105727 - 1)"},
      {0x7FFFFFFFFFFFFFFFull, ~0ull, -4, true, "17014118346046923173168730371588410.5727"},
      {0x8000000000000000ull, 0, -4, true,
       "(-17014118346046923173168730371588410.5727 - 0.0001)"},
      {~0ull, ~0ull, -4, true, "-0.0001"},
      {0, 7, 0, true, "7."},
      {0, 1, -1, false, "1"},  // a scale without `scaled` is no exact numeric's
      {1, 0, -2, true, "184467440737095516.16"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Int128(c.high, c.low, c.scale, c.scaled), c.text) << c.text;
}

std::string Decimal64(uint64_t word) {
  uint8_t bytes[8];
  ods::Put64(bytes, word);
  std::string out;
  AppendDecfloatText(out, bytes, false);
  return out;
}

std::string Decimal128(uint64_t high, uint64_t low) {
  uint8_t bytes[16];
  ods::Put64(bytes, low);
  ods::Put64(bytes + 8, high);
  std::string out;
  AppendDecfloatText(out, bytes, true);
  return out;
}

TEST(WideValues, DecfloatTextsKeepCoefficientExponentAndSign) {
  struct Case {
    uint64_t word;
    const char* text;
  } cases64[] = {
      {0x2234000000000015ull, "'15E-1'"},                  // 1.5, as the engine stores it
      {0xA234000000000015ull, "'-15E-1'"},
      {0x2238000000000000ull, "'0E0'"},
      {0xA238000000000000ull, "'-0E0'"},                   // the sign of a zero stays
      {0x77FCFF3FCFF3FCFFull, "'9999999999999999E369'"},   // the largest
      {0x0000000000000001ull, "'1E-398'"},                 // the smallest above zero
      {0x222C000000000680ull, "'1500E-3'"},                // trailing zeros stay (quantum)
      {0x7C00000000000000ull, "'NaN'"},
      {0xFC00000000000000ull, "'-NaN'"},
      {0x7E00000000000000ull, "'sNaN'"},
      {0x7800000000000000ull, "'Inf'"},
      {0xF800000000000000ull, "'-Inf'"},
      // Declets of every form of the encoding (one, two or three digits above 7, in
      // each place) and a leading digit above 7.
      {0x6A38A92ED9C63DBEull, "'8129193912983938E0'"},
      {0x2238DE0000000001ull, "'198000000000001E0'"},
  };
  for (const Case& c : cases64) EXPECT_EQ(Decimal64(c.word), c.text) << c.text;

  EXPECT_EQ(Decimal128(0x2207C00000000000ull, 0x15ull), "'15E-1'");
  EXPECT_EQ(Decimal128(0x0400134B9C1E28E5ull, 0x6F3C127177823534ull),
            "'1234567890123456789012345678901234E-6176'");
  EXPECT_EQ(Decimal128(0x77FFCFF3FCFF3FCFull, 0xF3FCFF3FCFF3FCFFull),
            "'9999999999999999999999999999999999E6111'");
  EXPECT_EQ(Decimal128(0, 1), "'1E-6176'");
  EXPECT_EQ(Decimal128(0xA208000000000000ull, 0), "'-0E0'");
  EXPECT_EQ(Decimal128(0xF800000000000000ull, 0), "'-Inf'");
  EXPECT_EQ(Decimal128(0x7E00000000000000ull, 0), "'sNaN'");
}

TEST(WideValues, TimeZoneTextsKeepTheUtcValueAndTheZone) {
  uint8_t time[8] = {};
  ods::Put32(time, 9 * 36000000u + 11 * 600000u + 12 * 10000u + 3456u);
  ods::Put16(time + 4, 64899 + 160);  // a region
  std::string out;
  // Look the region's name up rather than fix it here: the table is the engine's.
  ASSERT_TRUE(AppendTimeZoneText(out, time, false));
  EXPECT_EQ(out.rfind("TIME '09:11:12.3456 UTC' AT TIME ZONE '", 0), 0u) << out;

  struct Case {
    uint16_t zone;
    const char* text;
  } zones[] = {
      {1439, "+00:00"}, {1439 + 330, "+05:30"}, {599, "-14:00"}, {2279, "+14:00"},
      {65535, "GMT"},   {64909, "UTC"},
  };
  uint8_t stamp[12] = {};
  ods::Put32(stamp, 60369);  // 2024-02-29 as a day number
  ods::Put32(stamp + 4, 18 * 36000000u + 29 * 600000u);
  for (const Case& c : zones) {
    ods::Put16(stamp + 8, c.zone);
    std::memset(stamp + 10, 0xA5, 2);  // padding bytes hold anything
    out.clear();
    ASSERT_TRUE(AppendTimeZoneText(out, stamp, true)) << c.text;
    EXPECT_EQ(out, std::string("TIMESTAMP '2024-02-29 18:29:00 UTC' AT TIME ZONE '") + c.text + "'");
  }
  // No zone of that id, and a time past midnight: nothing is written.
  for (uint16_t zone : {uint16_t{598}, uint16_t{2280}, uint16_t{64898}}) {
    ods::Put16(stamp + 8, zone);
    out = "x";
    EXPECT_FALSE(AppendTimeZoneText(out, stamp, true)) << zone;
    EXPECT_EQ(out, "x");
  }
  ods::Put32(time, 24u * 36000000u);
  EXPECT_FALSE(AppendTimeZoneText(out, time, false));
}

}  // namespace
}  // namespace script
