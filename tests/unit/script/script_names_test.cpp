#include "script/text/script_names.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace {

std::string Stem(const char* name) {
  return platform::ToUtf8(script::SafeFileStem(platform::FromUtf8(name)));
}

TEST(ScriptNames, FileNamesFromTableNamesStayOneSafeName) {
  struct Case {
    const char* table;
    const char* stem;
  };
  const Case cases[] = {
      {"CUSTOMER", "CUSTOMER"},
      {"MY TABLE", "MY TABLE"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"..", "__"},
      {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
      {"tab\tnew\nline", "tab_new_line"},
      {"name. ", "name__"},
      {"", "_"},
      {"CON", "_CON"},
      {"nul.txt", "_nul.txt"},
      {"Com7", "_Com7"},
      {"COMX", "COMX"},
      // U+FFFD stands for name bytes the code set could not read: no path may hold it.
      {"\xEF\xBF\xBD\xEF\xBF\xBDT1", "__T1"},
      {"\xD0\x9A\xD0\xBB\xD0\xB8\xD0\xB5\xD0\xBD\xD1\x82",
       "\xD0\x9A\xD0\xBB\xD0\xB8\xD0\xB5\xD0\xBD\xD1\x82"},
  };
  for (const Case& c : cases) EXPECT_EQ(Stem(c.table), c.stem) << c.table;
  EXPECT_EQ(script::SafeFileStem(std::u16string(100, u'A')).size(), script::kMaxStemLength);
}

TEST(ScriptNames, NamesNeverCollideWithOtherTablesOrThePassScripts) {
  script::ScriptNames names;
  auto stem = [&](const char* table) {
    return platform::ToUtf8(names.ClaimTableStem(platform::FromUtf8(table)));
  };
  EXPECT_EQ(stem("ABC"), "ABC");
  EXPECT_EQ(stem("abc"), "abc_2");  // same file on a case-insensitive file system
  EXPECT_EQ(stem("Abc"), "Abc_3");
  EXPECT_EQ(stem("Domains"), "Domains_2");
  EXPECT_EQ(stem("DATABASE"), "DATABASE_2");
  EXPECT_EQ(stem("a/b"), "a_b");
  EXPECT_EQ(stem("a\\b"), "a_b_2");
  EXPECT_EQ(stem("\xD0\x94\xD0\x90"), "\xD0\x94\xD0\x90");
  EXPECT_EQ(stem("\xD0\xB4\xD0\xB0"), "\xD0\xB4\xD0\xB0_2");  // Cyrillic case pair

  // A table's second script against a table named like it.
  EXPECT_EQ(stem("T"), "T");
  EXPECT_EQ(platform::ToUtf8(names.ClaimFile(u"T_0002", u".sql")), "T_0002.sql");
  EXPECT_EQ(stem("T_0002"), "T_0002_2");
  EXPECT_EQ(platform::ToUtf8(names.ClaimFile(u"T_0002_2", u".sql")), "T_0002_2_2.sql");

  names.Reset();
  EXPECT_EQ(stem("abc"), "abc");
}

// Pairs that are one file on NTFS (full upper-casing) or APFS (decomposed names); each
// second name must get a file of its own.
TEST(ScriptNames, NamesThatOneFileSystemTakesForOneGetTwoFiles) {
  const std::pair<const char*, const char*> pairs[] = {
      {"\xC4\x80", "\xC4\x81"},                  // A with macron, capital and small
      {"caf\xC3\xA9", "cafe\xCC\x81"},           // NFC and NFD of the same word
      {"K", "\xE2\x84\xAA"},                     // K and the Kelvin sign
      {"\xCE\xA3", "\xCF\x83"},                  // Greek sigma
      {"\xEA\xB0\x80", "\xE1\x84\x80\xE1\x85\xA1"},  // Hangul syllable and its jamo
      {"\xC7\x84", "\xC7\x86"},                  // DZ with caron
  };
  for (const auto& [first, second] : pairs) {
    script::ScriptNames names;
    EXPECT_EQ(platform::ToUtf8(names.ClaimTableStem(platform::FromUtf8(first))), first);
    EXPECT_EQ(platform::ToUtf8(names.ClaimTableStem(platform::FromUtf8(second))),
              std::string(second) + "_2");
  }
  // Superscript digits make device names too.
  EXPECT_EQ(Stem("COM\xC2\xB9"), "_COM\xC2\xB9");
  EXPECT_EQ(Stem("lpt\xC2\xB3.txt"), "_lpt\xC2\xB3.txt");
}

// A name the narrow code set cannot hold, or bytes that were no character, still get
// a file name that the batch files and the file system take unchanged.
TEST(ScriptNames, UnconvertibleCharactersBecomeUnderscores) {
  script::ScriptNames names;
  EXPECT_EQ(platform::ToUtf8(names.ClaimTableStem(u"BAD\xFFFDNAME")), "BAD_NAME");
  const std::string before = platform::NarrowCodePageName();
  ASSERT_TRUE(platform::SetNarrowCodePage("ISO-8859-1"));
  EXPECT_EQ(platform::ToUtf8(names.ClaimTableStem(u"caf\x00E9 \x4E2D")), "caf\xC3\xA9 _");
  platform::SetNarrowCodePage(before);
}

}  // namespace
