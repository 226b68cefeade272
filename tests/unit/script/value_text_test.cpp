/*
 * Checks the literal text written for stored dates, times, scaled integers and floating-point
 * values. Tables of exact strings pin down the limits of each formatter. For floats, a seeded
 * random run then reads the texts back, through EngineLiteralValue or ExpressionValue, and
 * requires the value it started from. The formatters append to a string that the caller supplies,
 * so the tests start each case with an empty one.
 */
#include "script/rows/value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

// A refused day comes back as a word, so one table can hold both accepted and refused days.
std::string Date(int32_t day) {
  std::string text;
  return script::AppendDateText(text, day) ? text : "invalid";
}

TEST(ValueText, DatesUseTheProlepticGregorianCalendarAndFourDigitYears) {
  struct Case {
    int32_t day;
    const char* text;
  };
  // Day 0 is 1858-11-17, and the accepted range is tested one day beyond either end. -100851 and
  // -100840 are 11 days apart, just like 1582-10-04 and 1582-10-15, so no days are skipped at the
  // calendar reform.
  const Case cases[] = {
      {0, "1858-11-17"},
      {51544, "2000-01-01"},
      {-678575, "0001-01-01"},
      {-660678, "0050-01-01"},
      {-100851, "1582-10-04"},
      {-100840, "1582-10-15"},
      {2973483, "9999-12-31"},
      {-678576, "invalid"},
      {2973484, "invalid"},
      {std::numeric_limits<int32_t>::min(), "invalid"},
      {std::numeric_limits<int32_t>::max(), "invalid"},
  };
  for (const Case& c : cases) EXPECT_EQ(Date(c.day), c.text) << c.day;
}

TEST(ValueText, TimesKeepTheirFraction) {
  struct Case {
    uint32_t count;
    const char* text;
  };
  // Counts are ten-thousandths of a second: 471095000 is 47109.5 seconds, or 13 hours, 5 minutes
  // and 9.5 seconds. A fraction takes four digits and is left out when it is zero.
  const Case cases[] = {
      {0, "00:00:00"},
      {471090000, "13:05:09"},
      {471095000, "13:05:09.5000"},
      {863999999, "23:59:59.9999"},
      {1, "00:00:00.0001"},
  };
  for (const Case& c : cases) {
    std::string text;
    script::AppendTimeText(text, c.count);
    EXPECT_EQ(text, c.text) << c.count;
  }
}

TEST(ValueText, ScaledIntegers) {
  struct Case {
    int64_t value;
    int scale;
    const char* text;
  };
  // Missing digits are filled with zeros, so 5 at scale -2 is 0.05. The magnitude of the smallest
  // int64 is one above the largest positive value, so it is written as a subtraction whose second
  // term is one unit at the same scale, 0.0001 for scale -4.
  const Case cases[] = {
      {123, -2, "1.23"},
      {5, -2, "0.05"},
      {-5, -2, "-0.05"},
      {0, -2, "0.00"},
      {-12, -2, "-0.12"},
      {7, 0, "7."},
      {12, -2, "0.12"},
      {std::numeric_limits<int64_t>::min(), -4, "(-922337203685477.5807 - 0.0001)"},
      {std::numeric_limits<int64_t>::min(), 0, "(-9223372036854775807. - 1.)"},
      {std::numeric_limits<int64_t>::max(), -18, "9.223372036854775807"},
  };
  for (const Case& c : cases) {
    std::string text;
    script::AppendScaledText(text, c.value, c.scale);
    EXPECT_EQ(text, c.text) << c.value << " scale " << c.scale;
  }
}

std::string Float(double value, bool single) {
  std::string text;
  return script::AppendFloatText(text, value, single) ? text : "none";
}

TEST(ValueText, FloatsKeepTheirExpansionWhereItEndsWithin19Places) {
  EXPECT_EQ(Float(2.5, false), "2.5");
  EXPECT_EQ(Float(100.0, false), "100");
  EXPECT_EQ(Float(0.0, false), "0");
  // "-0" would be the integer zero.
  EXPECT_EQ(Float(-0.0, false), "-0e0");
  EXPECT_EQ(Float(-0.0f, true), "-0e0");
  EXPECT_EQ(Float(-1234.5, false), "-1234.5");
  EXPECT_EQ(Float(0.5 + std::ldexp(1.0, -19), false), "0.5000019073486328125");
  // 2^-19 has exactly 19 decimal places, the longest expansion that is kept in full.
  EXPECT_EQ(Float(std::ldexp(1.0, -19), true), "0.0000019073486328125");
  EXPECT_EQ(Float(1152921504606846976.0, false), "1152921504606846976");
}

TEST(ValueText, OtherFloatsGetTheShortestTextThatReadsBack) {
  EXPECT_EQ(Float(0.001, false), "0.001");
  // Widened to double, 0.1f is not 0.1. With `single` set, the text has to lead back to the same
  // float and no more, so the short form is enough.
  EXPECT_EQ(Float(0.1f, true), "0.1");
  EXPECT_EQ(Float(0.1, false), "0.1");
  EXPECT_EQ(Float(1.0 / 3.0, false), "0.3333333333333333");
  EXPECT_EQ(Float(1.5e-25, false), "0.00000000000000000000000015");
  EXPECT_EQ(Float(1e300, false), "1e300");
  // The shortest text of the largest FLOAT reads as a double above it, which the engine
  // refuses to store.
  EXPECT_EQ(Float(std::numeric_limits<float>::max(), true),
            "(16777215e0 * 4611686018427387904 * 4398046511104)");
  EXPECT_EQ(Float(1e-5, false), "0.00001");
}

TEST(ValueText, FloatsNoLiteralHolds) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const bool single : {false, true}) {
    EXPECT_EQ(Float(inf, single), "LOG(1, 2)");
    EXPECT_EQ(Float(-inf, single), "-LOG(1, 2)");
    // The signs are reversed for NaN: the negative one is written as the plain call and the
    // positive one with a minus.
    EXPECT_EQ(Float(std::copysign(std::nan(""), -1.0), single), "LOG(1, 1)");
    EXPECT_EQ(Float(std::copysign(std::nan(""), 1.0), single), "-LOG(1, 1)");
    EXPECT_EQ(Float(-0.0, single), "-0e0");
  }
}

// Value of the exact expression form "(Me0 / 2^a / 2^b ...)" or "(Me0 * ...)".
double ExpressionValue(const std::string& text) {
  double value = 0;
  size_t i = 1;
  bool negative = text[i] == '-';
  if (negative) ++i;
  // Parsing stops at the "e" of "e0", so this reads just the integer in front.
  value = static_cast<double>(std::stoull(text.substr(i)));
  // `i` stands on the blank before an operator, and the factor starts at i + 3. Searching on from
  // there finds the next operator's blank. "(3e0 / 4 / 2)" goes 3, 0.75, 0.375.
  for (i = text.find(' ', i); i != std::string::npos && i + 3 < text.size();
       i = text.find(' ', i + 3)) {
    const char op = text[i + 1];
    const double factor = static_cast<double>(std::stoull(text.substr(i + 3)));
    value = op == '*' ? value * factor : value / factor;
  }
  return negative ? -value : value;
}

// Every finite value is written as a text the engine turns back into the same value:
// random bit patterns (all magnitudes, subnormals included) and ordinary numbers.
TEST(ValueText, EveryFloatReadsBackToTheSameValue) {
  // The fixed seed repeats the same values on every run, so a failure can be reproduced.
  std::mt19937_64 random(7);
  int expressions = 0;
  for (int i = 0; i < 20000; ++i) {
    // Odd rounds take random float bits and multiples of 4 random double bits. The rest are steps
    // of 0.001 from -1000 to 999.999.
    const bool single = i % 2 == 1;
    double value;
    if (single) {
      float f;
      uint32_t bits = static_cast<uint32_t>(random());
      std::memcpy(&f, &bits, sizeof f);
      value = f;
    } else if (i % 4 == 0) {
      uint64_t bits = random();
      std::memcpy(&value, &bits, sizeof value);
    } else {
      value = static_cast<double>(static_cast<int64_t>(random() % 2000000) - 1000000) / 1000.0;
    }
    // Infinities and NaN are written as LOG calls, which the test above covers, and a NaN would
    // not compare equal even to itself.
    if (!std::isfinite(value)) continue;
    const std::string text = Float(value, single);
    double back = 0;
    if (text[0] == '(') {
      ++expressions;
      back = ExpressionValue(text);
    } else {
      ASSERT_TRUE(script::EngineLiteralValue(text, &back)) << text;
    }
    // A FLOAT has to match after narrowing, since its short text may read as a different double.
    // Equality does not tell -0 from 0; the fixed cases do.
    if (single)
      ASSERT_EQ(static_cast<float>(back), static_cast<float>(value)) << text;
    else
      ASSERT_EQ(back, value) << text;
    ASSERT_LT(text.size(), 512u) << text;
  }
  EXPECT_GT(expressions, 0);  // extreme exponents need the exact form
}

}  // namespace
