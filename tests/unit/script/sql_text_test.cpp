/*
 * Checks the quoting of names and texts for SQL. Identifiers stay bare only if the engine reads
 * them back unchanged, names from the cursor first lose their doubled apostrophes, and string
 * literals double theirs.
 */
#include "script/text/sql_text.h"

#include <gtest/gtest.h>

namespace {

TEST(SqlText, IdentifiersAreBareOnlyWhenThatMeansTheSameName) {
  struct Case {
    const char* name;
    const char* written;
  };
  const Case cases[] = {
      {"CUSTOMER", "CUSTOMER"},
      {"A$1_", "A$1_"},
      {"Customer", "\"Customer\""},  // bare would be CUSTOMER
      {"ORDER", "\"ORDER\""},        // reserved word
      {"order", "\"order\""},
      {"MY TABLE", "\"MY TABLE\""},
      {"1ST", "\"1ST\""},
      {"_X", "\"_X\""},
      {"A\"B", "\"A\"\"B\""},                // inner quote doubled
      {"\xC3\x84PFEL", "\"\xC3\x84PFEL\""},  // non-ASCII letter
      {"", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(script::QuoteIdentifier(c.name), c.written) << c.name;
}

TEST(SqlText, CursorNamesLoseTheirDoubledApostrophesBeforeQuoting) {
  EXPECT_EQ(script::QuoteCursorIdentifier("O''BRIEN"), "\"O'BRIEN\"");
  // Both steps in one name: the apostrophe pair becomes one, then each inner double quote becomes
  // two.
  EXPECT_EQ(script::DoubleQuotedCursorName("IT''S \"X\""), "\"IT'S \"\"X\"\"\"");
  EXPECT_EQ(script::DoubleQuotedCursorName("CUSTOMER"), "\"CUSTOMER\"");
  // Four apostrophes are two pairs and leave two; the single one at the end stays.
  EXPECT_EQ(script::UndoubleApostrophes("a''''b'"), "a''b'");
}

TEST(SqlText, StringLiteralsDoubleApostrophes) {
  EXPECT_EQ(script::StringLiteral("shop.gdb"), "'shop.gdb'");
  // With its apostrophe doubled the whole text remains one literal.
  EXPECT_EQ(script::StringLiteral("x'; DROP DATABASE; --"), "'x''; DROP DATABASE; --'");
  EXPECT_EQ(script::StringLiteral(""), "''");
}

}  // namespace
