/*
 * Checks how the bytes of a text column become an SQL literal. A table of cases goes through
 * AppendColumnText, which chooses by character set and content between quoted text as it stands,
 * quoted text with U+FFFD in place of malformed UTF-8, and a hexadecimal literal. Each case pins
 * both the text appended and the result reported. A sweep over two-byte inputs then calls the
 * repair step directly, without column limits.
 */
#include "script/rows/text_repair.h"

#include <gtest/gtest.h>

#include <string>

#include "script/rows/row_values.h"

namespace {

using script::ValueResult;

// U+FFFD as UTF-8.
#define R "\xEF\xBF\xBD"

TEST(TextRepair, LiteralsOfUnicodeColumns) {
  struct Case {
    const char* name;
    // A std::string and not a plain literal, because a zero byte may be part of the text: that
    // case passes its length of 2, or the text would end before it starts.
    std::string bytes;
    int charset;
    // Both limits hold at once, and a replacement takes three bytes but one character. "ab" plus
    // one replacement is 5 bytes, so a limit of 4 drops the whole replacement and leaves "ab".
    uint32_t byteLimit, characterLimit;  // of the column; 0: none known
    const char* literal;
    // kRepaired means the stored bytes were not kept as they were, even if no replacement shows:
    // "ab\xFF" cut to 'ab' still counts.
    ValueResult result;
  };
  // The number of replacements follows how far a sequence was valid. E2 82 at the end is a good
  // start cut short and gives one; in ED A0 80 the A0 may not follow ED, so each of the three
  // bytes gives its own.
  const Case cases[] = {
      {"valid multi-byte stays as it is", "\xD0\x96\xD1\x83\xD0\xBA \xE2\x82\xAC\xF0\x9F\x98\x80", 4, 40, 10,
       "'\xD0\x96\xD1\x83\xD0\xBA \xE2\x82\xAC\xF0\x9F\x98\x80'", ValueResult::kWritten},
      {"valid with an apostrophe", "it's \xC3\xBC", 4, 40, 10, "'it''s \xC3\xBC'", ValueResult::kWritten},
      {"sequence cut at the end", "ab\xE2\x82", 4, 40, 10, "'ab" R "'", ValueResult::kRepaired},
      {"lone continuation byte", "a\x80" "b", 4, 40, 10, "'a" R "b'", ValueResult::kRepaired},
      {"damaged lead byte of Cyrillic", "\xD0\x9F\xFF\x80\xD0\xB8", 4, 40, 10, "'\xD0\x9F" R R "\xD0\xB8'",
       ValueResult::kRepaired},
      {"overlong two-byte form", "\xC0\xAF", 4, 40, 10, "'" R R "'", ValueResult::kRepaired},
      {"overlong three-byte form", "\xE0\x80\xAF", 4, 40, 10, "'" R R R "'", ValueResult::kRepaired},
      {"surrogate code point", "x\xED\xA0\x80", 4, 40, 10, "'x" R R R "'", ValueResult::kRepaired},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 4, 40, 10, "'" R R R R "'", ValueResult::kRepaired},
      {"UNICODE_FSS is checked too", "a\xFF", 3, 30, 10, "'a" R "'", ValueResult::kRepaired},
      {"apostrophe in a repaired text", "'\xFF'", 4, 40, 10, "'''" R "'''", ValueResult::kRepaired},
      {"zero byte in a repaired text", std::string("\0\xFF", 2), 4, 40, 10, "X'00EFBFBD'",
       ValueResult::kRepaired},
      // VARCHAR(3) CHARACTER SET UNICODE_FSS: 9 bytes, filled exactly.
      {"repair fills the column", "\xE2\x82\xAC\xE2\x82\xFF", 3, 9, 3, "'\xE2\x82\xAC" R R "'",
       ValueResult::kRepaired},
      // VARCHAR(1) CHARACTER SET UTF8: 4 bytes hold one replacement, not two.
      {"cut at the byte limit", "\xFF\xFF", 4, 4, 1, "'" R "'", ValueResult::kRepaired},
      {"cut at a character boundary", "ab\xFF", 4, 4, 4, "'ab'", ValueResult::kRepaired},
      {"cut at the character limit", "a\xFF\xFF" "b", 4, 8, 2, "'a" R "'", ValueResult::kRepaired},
      {"valid text at the limit is not cut", "\xF0\x9F\x98\x80", 4, 4, 1, "'\xF0\x9F\x98\x80'",
       ValueResult::kWritten},
      {"other character sets are not checked", "a\xFF", 0, 10, 10, "'a\xFF'", ValueResult::kWritten},
      {"OCTETS stays hexadecimal", "a\xFF", script::kCharsetOctets, 2, 2, "X'61FF'", ValueResult::kWritten},
  };
  for (const Case& c : cases) {
    script::ColumnExtras extras;
    extras.charsetId = c.charset;
    extras.textByteLimit = c.byteLimit;
    extras.textCharacterLimit = c.characterLimit;
    std::string out = "(1, ";  // appended after what the row holds already
    const ValueResult result = script::AppendColumnText(
        out, reinterpret_cast<const uint8_t*>(c.bytes.data()), static_cast<uint32_t>(c.bytes.size()),
        extras);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(out, std::string("(1, ") + c.literal) << c.name;
  }
}

TEST(TextRepair, RepairedTextIsWellFormed) {
  // Every two-byte text: the repair always yields UTF-8, and leaves valid text alone.
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned b = 0; b < 256; ++b) {
      const uint8_t bytes[] = {static_cast<uint8_t>(a), static_cast<uint8_t>(b)};
      std::string out;
      // Zero limits switch cutting off, so two bad bytes can grow to six and the output is judged
      // on the repair alone.
      script::AppendRepairedUtf8(out, bytes, 2, 0, 0);
      const auto* repaired = reinterpret_cast<const uint8_t*>(out.data());
      ASSERT_TRUE(script::IsWellFormedUtf8(repaired, out.size())) << a << " " << b;
      if (script::IsWellFormedUtf8(bytes, 2)) {
        ASSERT_EQ(out, std::string(reinterpret_cast<const char*>(bytes), 2)) << a << " " << b;
      }
    }
  }
}

}  // namespace
