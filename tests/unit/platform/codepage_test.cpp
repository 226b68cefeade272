// Narrow code page conversion and UTF-8.
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::FromNarrow;
using platform::ToNarrow;

// Each test chooses its code set and returns to the locale's afterwards.
class CodePageTest : public ::testing::Test {
 protected:
  // The chosen code set belongs to the process, not to the test object. gtest runs this even after
  // a failed ASSERT, so one test's choice does not reach the next.
  void TearDown() override { EXPECT_TRUE(platform::SetNarrowCodePage("")); }
};

TEST_F(CodePageTest, Latin1ReportsCharactersItCannotHold) {
  ASSERT_TRUE(platform::SetNarrowCodePage("ISO-8859-1"));
  // Starts as true so that the check below proves ToNarrow clears the flag itself when nothing is
  // replaced.
  bool replaced = true;
  EXPECT_EQ(ToNarrow(u"caf\u00E9", &replaced), "caf\xE9");
  EXPECT_FALSE(replaced);
  EXPECT_EQ(FromNarrow("caf\xE9"), u"caf\u00E9");

  EXPECT_EQ(ToNarrow(u"a\u0416b", &replaced), "a?b");
  EXPECT_TRUE(replaced) << "Cyrillic Zhe has no Latin-1 form";
  EXPECT_EQ(ToNarrow(u"\U0001F600x", &replaced), "?x") << "a surrogate pair is one character";
  EXPECT_TRUE(replaced);
  EXPECT_EQ(ToNarrow(u"plain", &replaced), "plain");
  EXPECT_FALSE(replaced) << "each call starts afresh";
}

TEST_F(CodePageTest, Cp1251RoundTrip) {
  ASSERT_TRUE(platform::SetNarrowCodePage("CP1251"));
  EXPECT_EQ(platform::NarrowCodePageName(), "CP1251");
  // Each of the six Cyrillic letters becomes one byte (U+0416 gives C6) and ".log" stays ASCII, so
  // the narrow name has 10 bytes.
  const std::u16string text = u"\u0416\u0443\u0440\u043D\u0430\u043B.log";  // "Журнал.log"
  bool replaced = true;
  std::string narrow = ToNarrow(text, &replaced);
  EXPECT_FALSE(replaced);
  EXPECT_EQ(narrow, "\xC6\xF3\xF0\xED\xE0\xEB.log");
  EXPECT_EQ(FromNarrow(narrow), text);
}

TEST_F(CodePageTest, Utf8MarksInvalidBytesAndLoneSurrogates) {
  ASSERT_TRUE(platform::SetNarrowCodePage("UTF-8"));
  // The literal is split because a hex escape takes every hex digit after it, and "b" would join
  // \xFF.
  EXPECT_EQ(FromNarrow("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(FromNarrow("a\xD0"), u"a\uFFFD") << "a sequence cut off at the end";
  bool replaced = false;
  // Spelled out as units because a string literal may not name a surrogate by escape; the final 0
  // ends the string.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(ToNarrow(lone, &replaced), "a?b");
  EXPECT_TRUE(replaced);
  EXPECT_EQ(ToNarrow(u"\u0416", &replaced), "\xD0\x96");
  EXPECT_FALSE(replaced);
  EXPECT_EQ(ToNarrow(std::u16string(5000, u'\u0416')).size(), 10000u) << "output grows as needed";
}

TEST_F(CodePageTest, PlainLocaleMeansUtf8) {
  // Nothing here calls setlocale, so the process runs in the "C" locale, whose
  // ASCII code set could name nothing else.
  ASSERT_TRUE(platform::SetNarrowCodePage(""));
  EXPECT_EQ(platform::NarrowCodePageName(), "UTF-8");
  EXPECT_EQ(ToNarrow(u"\u0416"), "\xD0\x96");
}

TEST_F(CodePageTest, UnknownCodeSetKeepsTheCurrentOne) {
  ASSERT_TRUE(platform::SetNarrowCodePage("ISO-8859-1"));
  // Starting from ISO-8859-1 rather than UTF-8 lets the next check tell a kept code set from a
  // fall back to the plain locale's default.
  EXPECT_FALSE(platform::SetNarrowCodePage("NO-SUCH-CODE-SET"));
  EXPECT_EQ(platform::NarrowCodePageName(), "ISO-8859-1");
}

TEST(Utf8Test, RoundTripsEveryPlane) {
  // One character for each UTF-8 length, with two of 2 bytes: 1 + 2 + 2 + 3 + 4 = 12 bytes from
  // six UTF-16 units.
  const std::u16string text = u"A\u00E9\u0416\u20AC\U0001F600";
  EXPECT_EQ(platform::ToUtf8(text), "A\xC3\xA9\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(platform::FromUtf8(platform::ToUtf8(text)), text);
}

TEST(Utf8Test, InvalidInputBecomesReplacementCharacters) {
  struct Case {
    const char* utf8;
    std::u16string utf16;
  };
  // The number of U+FFFD matters: C0 can start no sequence, so it and AF count separately, while
  // E0, ED and F4 take their continuation bytes with them into a single mark.
  const Case cases[] = {
      {"\xC0\xAF", u"\uFFFD\uFFFD"},      // overlong lead byte
      {"\xE0\x80\xAF", u"\uFFFD"},        // overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD"},        // an encoded surrogate
      {"\xE2\x82" "x", u"\uFFFDx"},       // cut short; the next character survives
      {"\xF4\x90\x80\x80", u"\uFFFD"},    // beyond U+10FFFF
      {"\x80", u"\uFFFD"},                // a stray continuation byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(platform::FromUtf8(c.utf8), c.utf16);
  }
  // A low surrogate with no high one before it becomes U+FFFD here, where ToNarrow writes "?" even
  // under UTF-8.
  const char16_t lone[] = {0xDC00, 0};
  EXPECT_EQ(platform::ToUtf8(lone), "\xEF\xBF\xBD");
}

}  // namespace
