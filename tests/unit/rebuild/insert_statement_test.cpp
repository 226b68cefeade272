/*
 * Checks how the text of an INSERT is taken apart into a head, typed values and blob parts, and
 * which texts are refused and left to run as they stand. Most tests wrap a single literal in a
 * small statement and look at the one value that comes back. Values that refer to blob data don't
 * hold it themselves: they give an index and a count into the statement's list of parts.
 * Floating-point literals and region names come from the script writer's own functions, so writer
 * and reader are held to each other. Numbers, dates and times are compared as the integers the
 * parser computes.
 */
#include "rebuild/insert_statement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "rebuild/zoned_value.h"
#include "script/rows/time_zones.h"
#include "script/rows/value_text.h"

namespace {

using rebuild::BlobPart;
using rebuild::InsertStatement;
using rebuild::Value;

// The one value of "INSERT INTO T (A) VALUES (<literal>)".
Value One(const std::string& literal, bool* parsed = nullptr) {
  // A caller that passes no flag expects the literal to parse, and a refusal fails the test. With
  // a flag the refusal is only reported, and the value returned is an empty default one.
  InsertStatement insert;
  const std::string text = "INSERT INTO T (A) VALUES (" + literal + ")";
  const bool ok = rebuild::ParseInsert(text, &insert);
  if (parsed != nullptr) *parsed = ok;
  EXPECT_TRUE(ok || parsed != nullptr) << literal;
  return ok ? insert.values[0] : Value();
}

TEST(InsertStatement, HeadAndValuesOfAPluginRow) {
  InsertStatement insert;
  const std::string text =
      "INSERT INTO \"Order Lines\" (\"Id\", V, \"a\"\"b\") VALUES (1, 'it''s', NULL /* array data: x */)";
  ASSERT_TRUE(rebuild::ParseInsert(text, &insert));
  // The head is the statement's own text up to VALUES, with quotes and doubled quotes untouched.
  // Text values, in contrast, come back with their apostrophes undoubled.
  EXPECT_EQ(insert.head, "INSERT INTO \"Order Lines\" (\"Id\", V, \"a\"\"b\")");
  EXPECT_EQ(insert.table, "\"Order Lines\"");
  ASSERT_EQ(insert.values.size(), 3u);
  EXPECT_EQ(insert.values[0].kind, Value::Kind::kExact);
  EXPECT_EQ(insert.values[1].text, "it's");
  EXPECT_EQ(insert.values[2].kind, Value::Kind::kNull);
}

TEST(InsertStatement, TheCommentAfterANullNamesAnArraysRecord) {
  InsertStatement insert;
  const std::string text =
      "INSERT INTO T (ID, \"A b\", C, D, E) VALUES (1, NULL /* array data: DATAFILE2BLOB("
      "'Blob/T/blob_data0.dat', '56') */, NULL /* not an array */, NULL /* array data: HEX2BLOB('00') */, "
      "NULL /* array data: DATAFILE2BLOB('Blob/T/it''s.dat', '7')*/)";
  ASSERT_TRUE(rebuild::ParseInsert(text, &insert));
  // One array among the values is enough to set this for the whole statement.
  EXPECT_TRUE(insert.hasArray);
  ASSERT_EQ(insert.columnNames.size(), 5u);
  EXPECT_EQ(insert.columnNames[1], "\"A b\"");
  // Only a comment that names a record of a data file marks an array. Other words, or hex data in
  // place of the record, leave a plain NULL.
  const bool arrays[] = {false, true, false, false, true};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(insert.values[i].array, arrays[i]) << i;
    // The first value is the number 1; the others stay NULL in kind even when they are marked as
    // arrays.
    if (i > 0) {
      EXPECT_EQ(insert.values[i].kind, Value::Kind::kNull) << i;
    }
  }
  // The record is reached through the list of parts, just as for a blob, although the value's kind
  // is NULL.
  const BlobPart& first = insert.parts[insert.values[1].firstPart];
  EXPECT_EQ(first.kind, BlobPart::Kind::kRecord);
  EXPECT_EQ(first.path, "Blob/T/blob_data0.dat");
  EXPECT_EQ(first.offset, 56u);
  EXPECT_EQ(insert.parts[insert.values[4].firstPart].path, "Blob/T/it's.dat");
  // The next row of the same statement without arrays.
  ASSERT_TRUE(rebuild::ParseInsert("INSERT INTO T (ID, A) VALUES (2, NULL)", &insert));
  // The same object was filled by the statement before, so parsing has to clear the old flags.
  // Otherwise this row would seem to hold an array.
  EXPECT_FALSE(insert.hasArray);
  EXPECT_FALSE(insert.values[1].array);
}

TEST(InsertStatement, LiteralsBecomeTypedValues) {
  struct Case {
    const char* literal;
    Value::Kind kind;
    int64_t exact;
    int scale;
    const char* text;
  };
  // An exact number is an integer and a count of decimals: -12.50 is -1250 with scale 2. The
  // smallest 64-bit value is written as a difference because its digits without the sign,
  // 9223372036854775808, don't fit the type. With decimals both terms share the scale, so the
  // result is the same integer with scale 4. Comment signs and semicolons inside quotes are plain
  // text.
  const Case cases[] = {
      {"-12.50", Value::Kind::kExact, -1250, 2, ""},
      {"9223372036854775807", Value::Kind::kExact, std::numeric_limits<int64_t>::max(), 0, ""},
      {"(-9223372036854775807 - 1)", Value::Kind::kExact, std::numeric_limits<int64_t>::min(), 0, ""},
      {"(-922337203685477.5807 - 0.0001)", Value::Kind::kExact, std::numeric_limits<int64_t>::min(), 4, ""},
      {"'a;b -- c /* d */'", Value::Kind::kText, 0, 0, "a;b -- c /* d */"},
      {"''''", Value::Kind::kText, 0, 0, "'"},
      {"'2/3/2001 13:5:9.5000'", Value::Kind::kText, 0, 0, "2/3/2001 13:5:9.5000"},
      {"TIMESTAMP '2001-02-03 13:05:09.5000'", Value::Kind::kText, 0, 0, "2001-02-03 13:05:09.5000"},
      {"DATE '0001-01-01'", Value::Kind::kText, 0, 0, "0001-01-01"},
      {"TIME '00:00:00.0001'", Value::Kind::kText, 0, 0, "00:00:00.0001"},
      {"X'00FF0A27'", Value::Kind::kOctets, 0, 0, "\x00\xFF\x0A\x27"},
      {"TRUE", Value::Kind::kBoolean, 0, 0, ""},
  };
  for (const Case& c : cases) {
    const Value value = One(c.literal);
    EXPECT_EQ(value.kind, c.kind) << c.literal;
    // The number columns of the table are fillers for the other kinds, so they are compared for
    // exact values only.
    if (c.kind == Value::Kind::kExact) {
      EXPECT_EQ(value.exact, c.exact) << c.literal;
      EXPECT_EQ(value.scale, c.scale) << c.literal;
    }
    if (c.kind == Value::Kind::kText || c.kind == Value::Kind::kOctets) {
      // The octets begin with a zero byte, where strlen would stop at once, so their length of 4
      // is given outright.
      EXPECT_EQ(value.text, std::string(c.text, c.kind == Value::Kind::kOctets ? 4 : std::strlen(c.text)))
          << c.literal;
    }
  }
  EXPECT_FALSE(One("FALSE").boolean);
  EXPECT_TRUE(One("true").boolean);
}

TEST(InsertStatement, FloatTextsReadBackToTheValueTheyWereWrittenFor) {
  // Every form the plug-in writes for a double: fixed, shortest with an exponent, the
  // exact expression of a mantissa and powers of two.
  const double values[] = {0.1, 1.5e-25, -2.5e-10, 1.7976931348623157e308, 4.9406564584124654e-324,
                           2.2250738585072014e-308, -123456.789, 0.30000000000000004, 1e-45};
  for (const double v : values) {
    std::string text;
    ASSERT_TRUE(script::AppendFloatText(text, v, false));
    const Value value = One(text);
    // A text without an exponent may come back as an exact number: 0.1 is 1 with scale 1, read
    // here as 1 / 10. Values parsed as doubles are taken as they are.
    const double read = value.kind == Value::Kind::kExact
                            ? static_cast<double>(value.exact) / std::pow(10.0, value.scale)
                            : value.real;
    // A double must come back bit for bit equal in value. For an exact number the division above
    // may round, so a relative difference of 1e-15 is allowed.
    if (value.kind == Value::Kind::kDouble)
      EXPECT_EQ(read, v) << text;
    else
      EXPECT_NEAR(read, v, std::fabs(v) * 1e-15) << text;  // bound exact, the engine converts
  }
}

TEST(InsertStatement, ValuesNoLiteralHoldsAreBoundWithTheirBits) {
  // Infinities, NaN of either sign and negative zero, as the plug-in writes them.
  const double inf = std::numeric_limits<double>::infinity();
  // The sign of a NaN is set by copysign, since std::nan alone doesn't promise one.
  const double values[] = {inf, -inf, std::copysign(std::nan(""), -1.0), std::copysign(std::nan(""), 1.0), -0.0};
  for (const double v : values) {
    std::string text;
    ASSERT_TRUE(script::AppendFloatText(text, v, false));
    const Value value = One(text);
    ASSERT_EQ(value.kind, Value::Kind::kDouble) << text;
    // Compared by properties, because equality can't do it: a NaN is unequal to itself, and -0.0
    // equals 0.0.
    EXPECT_EQ(std::signbit(value.real), std::signbit(v)) << text;
    EXPECT_EQ(std::isnan(value.real), std::isnan(v)) << text;
    EXPECT_EQ(std::isinf(value.real), std::isinf(v)) << text;
    EXPECT_EQ(value.real == 0, v == 0) << text;
  }
}

TEST(InsertStatement, BlobFunctionsBecomeParts) {
  InsertStatement insert;
  ASSERT_TRUE(rebuild::ParseInsert(
      "INSERT INTO T (A, B, C, D, E) VALUES (DATAFILE2BLOB('/x/Blob/T/blob_data0.dat', '9'), "
      "FILE2BLOB('/x/it''s.bin'), BLOB_APPEND_HEX(HEX2BLOB('0001'), 'ff 02'), DATAFILE2BLOB('/x', 'z'), "
      "HEX2BLOB('0 1'))",
      &insert));
  ASSERT_EQ(insert.values.size(), 5u);
  const Value& a = insert.values[0];
  // The kind and the count are asserted before the parts are indexed, so a wrong result can't lead
  // to a read past the list.
  ASSERT_EQ(a.kind, Value::Kind::kBlob);
  ASSERT_EQ(a.partCount, 1u);
  EXPECT_EQ(insert.parts[a.firstPart].kind, BlobPart::Kind::kRecord);
  EXPECT_EQ(insert.parts[a.firstPart].path, "/x/Blob/T/blob_data0.dat");
  EXPECT_EQ(insert.parts[a.firstPart].offset, 9u);
  EXPECT_EQ(insert.parts[insert.values[1].firstPart].path, "/x/it's.bin");
  const Value& c = insert.values[2];
  // An appended blob is one value with two parts that lie next to each other in the list, in the
  // order in which they are to be joined.
  ASSERT_EQ(c.partCount, 2u);
  // The part holds the decoded bytes, not the hex digits. The length is given because the first
  // byte is zero.
  EXPECT_EQ(insert.parts[c.firstPart].hex, std::string("\x00\x01", 2));
  EXPECT_EQ(insert.parts[c.firstPart + 1].hex, "\xff\x02");
  // An offset or a hex text the function module cannot read gives NULL, as it does there.
  EXPECT_TRUE(insert.values[3].blobIsNull);
  EXPECT_TRUE(insert.values[4].blobIsNull);
}

TEST(InsertStatement, WideNumbersKeepTheirTextAndTheSmallestIsComputed) {
  // 128-bit values as the plug-in writes them (the last two: the smallest INT128 and
  // the smallest NUMERIC(38,4), written as differences).
  struct Case {
    const char* literal;
    const char* text;
    bool hasReal;  // a double an engine without 128-bit numbers reads
  };
  // These keep their decimal text because a 64-bit integer with a scale doesn't carry them. Size
  // is not the only reason: 0.00000000000000000001 is just the digit 1, but with 20 decimals. The
  // differences are worked out on all digits, so -99999999999999999999.99 - 0.01 carries through
  // to -100000000000000000000.00, one digit longer and still with two decimals.
  const Case cases[] = {
      {"170141183460469231731687303715884105727", "170141183460469231731687303715884105727", false},
      {"-17014118346046923173168730371588410.5727", "-17014118346046923173168730371588410.5727", false},
      {"99999999999999999999999999999999999999.", "99999999999999999999999999999999999999.", false},
      {"0.00000000000000000001", "0.00000000000000000001", true},
      {"99999999999999999999", "99999999999999999999", false},  // refused where 64 bits end
      {"(-170141183460469231731687303715884105727 - 1)", "-170141183460469231731687303715884105728", false},
      {"(-17014118346046923173168730371588410.5727 - 0.0001)", "-17014118346046923173168730371588410.5728",
       false},
      {"(-99999999999999999999.99 - 0.01)", "-100000000000000000000.00", false},
  };
  for (const Case& c : cases) {
    const Value value = One(c.literal);
    EXPECT_EQ(value.kind, Value::Kind::kWideExact) << c.literal;
    EXPECT_EQ(value.text, c.text) << c.literal;
    // Whether a double is offered besides the text depends on the literal: the tiny fraction has
    // one, the long numbers don't.
    EXPECT_EQ(value.hasReal, c.hasReal) << c.literal;
  }
  EXPECT_EQ(One("0.00000000000000000001").real, 1e-20);
  // A scale that differs between the two terms is no form the plug-in writes.
  bool parsed = true;
  // The first term has no decimals and the second has one, so the flag is passed to let the
  // refusal be checked.
  One("(-170141183460469231731687303715884105727 - 0.1)", &parsed);
  EXPECT_FALSE(parsed);
}

TEST(InsertStatement, ZonedTimesBecomeTheStoredValue) {
  struct Case {
    const char* literal;
    bool withDate;
    int32_t date;
    uint32_t time;
    uint16_t zone;
  };
  // Times count units of a ten-thousandth of a second since midnight, in UTC and not in the named
  // zone: 09:11:12.3456 is 33072.3456 seconds, so 330723456. Dates count days from 1858-11-17,
  // with earlier ones negative. An offset of -14:00 is -840 minutes and gives zone 599; +05:30 is
  // 330 minutes and gives 1769.
  const Case cases[] = {
      // Zone ids: 1439 + offset minutes; regions from 64899 (GMT 65535, UTC 64909).
      {"TIME '09:11:12.3456 UTC' AT TIME ZONE 'Europe/Berlin'", false, 0, 330723456, 0},
      {"TIME '14:00:00 UTC' AT TIME ZONE '-14:00'", false, 0, 504000000, 599},
      {"TIMESTAMP '2024-02-29 18:29:59.9999 UTC' AT TIME ZONE '+05:30'", true, 60369, 665999999, 1769},
      {"TIMESTAMP '1858-11-17 00:00:00 UTC' AT TIME ZONE 'GMT'", true, 0, 0, 65535},
      {"timestamp '0001-01-01 23:59:59.5 UTC' at time zone 'UTC'", true, -678575, 863995000, 64909},
  };
  for (const Case& c : cases) {
    const Value value = One(c.literal);
    ASSERT_EQ(value.kind, Value::Kind::kZoned) << c.literal;
    EXPECT_EQ(value.withDate, c.withDate) << c.literal;
    if (c.withDate) {
      EXPECT_EQ(value.date, c.date) << c.literal;
    }
    EXPECT_EQ(value.time, c.time) << c.literal;
    // A zero in the table means that the id isn't compared in this case. The loop over the regions
    // below covers the named ones.
    if (c.zone != 0) {
      EXPECT_EQ(value.zone, c.zone) << c.literal;
    }
  }
  // Every region the plug-in writes reads back to its own id (names are unique).
  for (uint32_t id = script::kFirstRegionZone; id <= 0xFFFF; ++id) {
    // The loop counts in 32 bits because the last id is 0xFFFF: a 16-bit counter would wrap to
    // zero and never end.
    uint16_t read = 0;
    ASSERT_TRUE(rebuild::ZoneId(script::RegionZoneName(static_cast<uint16_t>(id)), &read)) << id;
    EXPECT_EQ(read, id) << script::RegionZoneName(static_cast<uint16_t>(id));
  }
  // Other texts run as they stand: the engine reads them or says why not.
  const char* const others[] = {
      "TIME '9:11:12 UTC'",                                   // no zone
      "TIME '9:11:12 Europe/Berlin' AT TIME ZONE 'UTC'",      // a local time
      "TIME '24:0:0 UTC' AT TIME ZONE 'UTC'",
      "TIMESTAMP '2024-02-30 00:00:00 UTC' AT TIME ZONE 'UTC'",   // no such day
      "TIMESTAMP '24-01-01 00:00:00 UTC' AT TIME ZONE 'UTC'",      // a two-digit year
      "TIME '0:0:0 UTC' AT TIME ZONE 'europe/berlin'",        // not as the engine lists it
      "TIME '0:0:0 UTC' AT TIME ZONE '+14:01'",
      "TIME '0:0:0 UTC' AT LOCAL",
  };
  for (const char* other : others) {
    // Passing the flag makes a refusal the expected result instead of a failure inside One. The
    // texts sit close to accepted ones: 14 hours is still an offset, 14:01 is not.
    bool parsed = true;
    One(other, &parsed);
    EXPECT_FALSE(parsed) << other;
  }
}

TEST(InsertStatement, PlainDatesAndTimesAlsoReadAsStored) {
  using Moment = Value::Moment;
  struct Case {
    const char* literal;
    Moment moment;
    int32_t date;
    uint32_t time;
  };
  // The date and time are an addition to the text, never a replacement for it. 00:16:40.5 is
  // 1000.5 seconds and gives 10005000; 23:59:59 is 86399 seconds and gives 863990000. The form is
  // strict: four digits for the year, seconds present, at most four decimals here, and not even a
  // trailing blank.
  const Case cases[] = {
      {"'2017-09-27'", Moment::kDate, 58023, 0},
      {"DATE '2017-09-27'", Moment::kDate, 58023, 0},
      {"TIMESTAMP '2024-02-29 18:29:59.9999'", Moment::kTimestamp, 60369, 665999999},
      {"'0001-01-01 00:16:40.5'", Moment::kTimestamp, -678575, 10005000},
      {"TIME '23:59:59'", Moment::kTime, 0, 863990000},
      // Texts that are no such value stay text only: the engine reads them or says why not.
      {"'2024-02-30'", Moment::kNone, 0, 0},
      {"'24-01-01'", Moment::kNone, 0, 0},
      {"'24:00:00'", Moment::kNone, 0, 0},
      {"'2020-01-01 00:00:00.12345'", Moment::kNone, 0, 0},
      {"'2017-09-27 '", Moment::kNone, 0, 0},
      {"'9/27/2017'", Moment::kNone, 0, 0},
      {"'12:30'", Moment::kNone, 0, 0},
      {"'C1000'", Moment::kNone, 0, 0},
  };
  for (const Case& c : cases) {
    const Value value = One(c.literal);
    ASSERT_EQ(value.kind, Value::Kind::kText) << c.literal;
    EXPECT_EQ(value.moment, c.moment) << c.literal;
    // A time has no date and a plain date no time, so each number is compared only where the
    // moment has that part.
    if (c.moment == Moment::kDate || c.moment == Moment::kTimestamp) {
      EXPECT_EQ(value.date, c.date) << c.literal;
    }
    if (c.moment == Moment::kTime || c.moment == Moment::kTimestamp) {
      EXPECT_EQ(value.time, c.time) << c.literal;
    }
  }
}

TEST(InsertStatement, OverridingIsPartOfTheHead) {
  InsertStatement insert;
  ASSERT_TRUE(rebuild::ParseInsert("INSERT INTO \"A\" (ID, V) OVERRIDING SYSTEM VALUE VALUES (100, 'a')", &insert));
  // The clause belongs to the head because it stands before VALUES, and it is kept in the case it
  // was written in, as the lower-case statement below shows.
  EXPECT_EQ(insert.head, "INSERT INTO \"A\" (ID, V) OVERRIDING SYSTEM VALUE");
  EXPECT_EQ(insert.values[0].exact, 100);
  ASSERT_TRUE(rebuild::ParseInsert("INSERT INTO A (ID) overriding user value VALUES (1)", &insert));
  EXPECT_EQ(insert.head, "INSERT INTO A (ID) overriding user value");
  // The word alone, without SYSTEM VALUE or USER VALUE, is not a clause, so the statement is
  // refused.
  EXPECT_FALSE(rebuild::ParseInsert("INSERT INTO A (ID) OVERRIDING VALUES (1)", &insert));
}

TEST(InsertStatement, AnythingElseRunsAsItStands) {
  // False doesn't mean that the SQL is wrong. Several of these are valid statements that merely
  // can't be reduced to a head and a list of literal values.
  const char* const texts[] = {
      "INSERT INTO T VALUES (1)",                       // no column list
      "INSERT INTO T (A) VALUES ('a' || 'b')",          // an expression
      "INSERT INTO T (A) VALUES (CURRENT_TIMESTAMP)",   // a default of now
      "INSERT INTO T (A, B) VALUES (1)",                // fewer values than columns
      "INSERT INTO T (A) VALUES (1) RETURNING A",       // more after the values
      "INSERT INTO T (A) SELECT 1 FROM RDB$DATABASE",
      "INSERT INTO T (A) VALUES (X'0')",                // odd hex
  };
  for (const char* text : texts) {
    InsertStatement insert;
    EXPECT_FALSE(rebuild::ParseInsert(text, &insert)) << text;
  }
}

}  // namespace
