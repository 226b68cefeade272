#include "script/text/source_words.h"

#include <gtest/gtest.h>

namespace {

TEST(SourceWords, NamesThatLaterEnginesReserveAreQuotedInOlderSources) {
  const ods::OdsVersion firebird25 = ods::DescribeOds(11, 0x80, 2);
  const ods::OdsVersion firebird3 = ods::DescribeOds(12, 0x80, 0);
  const ods::OdsVersion firebird4 = ods::DescribeOds(13, 0x80, 0);
  const ods::OdsVersion interbase7 = ods::DescribeOds(11, 0, 0);
  struct Case {
    const ods::OdsVersion* version;
    const char* source;
    const char* written;
  };
  const Case cases[] = {
      // a parameter, a column after a table alias, a bare column; offset1 is another word
      {&firebird25, "SELECT offset, a.Offset FROM t a WHERE offset = :offset INTO :offset1",
       "SELECT \"OFFSET\", a.\"OFFSET\" FROM t a WHERE \"OFFSET\" = :\"OFFSET\" INTO :offset1"},
      // strings, quoted names and comments keep their text
      {&firebird25, "SELECT 'offset', \"offset\" /* offset */ FROM T -- offset\n",
       "SELECT 'offset', \"offset\" /* offset */ FROM T -- offset\n"},
      // trigger context words of Firebird 2 stay keywords
      {&firebird25, "IF (INSERTING OR UPDATING) THEN NEW.ROW = 1;",
       "IF (INSERTING OR UPDATING) THEN NEW.\"ROW\" = 1;"},
      // Firebird 3 uses OFFSET itself; WINDOW became reserved in Firebird 4
      {&firebird3, "SELECT X FROM T ROWS 1 OFFSET 2 ROWS; window", "SELECT X FROM T ROWS 1 OFFSET 2 ROWS; \"WINDOW\""},
      {&firebird4, "SELECT window, offset FROM T", "SELECT window, offset FROM T"},
      // InterBase has BOOLEAN, TRUE and FALSE of its own
      {&interbase7, "IF (B = TRUE) THEN X = offset;", "IF (B = TRUE) THEN X = \"OFFSET\";"},
      {&firebird25, "B = TRUE", "B = \"TRUE\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(script::QuoteLaterReservedWords(c.source, *c.version), c.written) << c.source;
}

// In a dialect 1 database a text in double quotes is a string: it becomes one in the
// dialect 3 scripts, with its quotes translated, and later reserved words are still
// quoted as names.
TEST(SourceWords, DialectOneStringsBecomeLiterals) {
  const ods::OdsVersion firebird15 = ods::DescribeOds(10, 0x80, 0);
  const ods::OdsVersion firebird4 = ods::DescribeOds(13, 0x80, 0);
  EXPECT_EQ(script::DialectThreeSource("DEFAULT \"0\"", firebird15, true), "DEFAULT '0'");
  EXPECT_EQ(script::DialectThreeSource("NEW.D = \"NOW\"; x = \"it's \"\"q\"\"\" || offset;", firebird15, true),
            "NEW.D = 'NOW'; x = 'it''s \"q\"' || \"OFFSET\";");
  EXPECT_EQ(script::DialectThreeSource("'a' /* \"b\" */", firebird4, true), "'a' /* \"b\" */");
  EXPECT_EQ(script::DialectThreeSource("DEFAULT \"0\"", firebird15, false), "DEFAULT \"0\"");
}

}  // namespace
