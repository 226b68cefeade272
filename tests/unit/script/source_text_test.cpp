/*
 * Checks how stored source text gets into a script without breaking out of its statement.
 * WritableSourceText passes or refuses a source, SqlConcatenation translates an operator,
 * TermBlock picks a terminator for bodies that hold semicolons, and LogNoteOfSource makes a source
 * harmless inside a log line.
 */
#include "script/text/source_text.h"

#include <gtest/gtest.h>

#include "run/run_state.h"

namespace script {
namespace {

// Sources that stand as stored, and what is written for them.
TEST(WritableSourceText, WritesCleanSourcesWholeWithTheirLineEnd) {
  // Only the source that ends in a line comment gains a line end, or the comment would swallow
  // what is written after it. Two dashes inside a string are no comment, and a semicolon inside a
  // comment or a q'{...}' string ends nothing.
  struct Case {
    std::string source;
    std::string written;
  } cases[] = {
      {"DEFAULT 7", "DEFAULT 7"},
      {"DEFAULT 7 -- c", "DEFAULT 7 -- c\n"},
      {"DEFAULT 'it''s -- not a comment'", "DEFAULT 'it''s -- not a comment'"},
      {"DEFAULT '" + std::string(5000, 'x') + "'", "DEFAULT '" + std::string(5000, 'x') + "'"},
      {"CHECK (VALUE > 0) /* ; */", "CHECK (VALUE > 0) /* ; */"},
      {"DEFAULT q'{a'b;}'", "DEFAULT q'{a'b;}'"},
      {"DEFAULT 'two\r\nlines'", "DEFAULT 'two\r\nlines'"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_TRUE(WritableSourceText(c.source, kPlainTerminator, "Column", "T.A", &out)) << c.source;
    EXPECT_EQ(out, c.written);
  }
}

// Sources that could leave their statement are refused and counted.
TEST(WritableSourceText, RefusesWhatCouldLeaveItsStatement) {
  // The length of 13 keeps the text beyond its zero byte.
  const std::string refused[] = {
      std::string("DEFAULT 'a\0b'", 13),
      "DEFAULT 'cut in the mid",
      "DEFAULT 7; SHELL touch x",
      "DEFAULT /* open",
      "DEFAULT \"open",
      "DEFAULT 7 -- c\rSHELL x",
  };
  // The counter is global, so it starts from zero here and is cleared again for later tests.
  qyv_gl.NotRestoredCount = 0;
  for (const std::string& source : refused) {
    // Filled beforehand to show that a refusal empties the output.
    std::string out = "left over";
    EXPECT_FALSE(WritableSourceText(source, kPlainTerminator, "Column", "T.A", &out)) << source;
    EXPECT_TRUE(out.empty());
  }
  EXPECT_EQ(qyv_gl.NotRestoredCount, static_cast<int>(std::size(refused)));
  qyv_gl.NotRestoredCount = 0;
}

// A body's block uses a terminator that the statement holds nowhere.
// The older language's lone bar becomes SQL's concatenation; bars inside strings,
// names and comments, and SQL's own operator, stay.
TEST(SqlConcatenation, WritesALoneBarAsSqlsOperator) {
  // Three bars in a row are no lone bar and stay, as does a bar in a string that never closes.
  const std::pair<std::string, std::string> cases[] = {
      {"first_name | ' ' | last_name", "first_name || ' ' || last_name"},
      {"a||b", "a||b"},
      {"a|b", "a||b"},
      {"a | '|' | \"x|y\" /* | */ -- |", "a || '|' || \"x|y\" /* | */ -- |"},
      {"a ||| b", "a ||| b"},
      {"'unclosed |", "'unclosed |"},
      {"", ""},
  };
  for (const auto& [source, written] : cases) EXPECT_EQ(SqlConcatenation(source), written) << source;
}

TEST(TermBlock, ChoosesATerminatorTheStatementLacks) {
  // The body holds ^, ! and a semicolon, so an obvious choice such as ^ would cut it short.
  const std::string body = "AS BEGIN x = '^!'; /* ^ */ END";
  const TermBlock block({body});
  EXPECT_EQ(body.find(block.Terminator()), std::string::npos);
  EXPECT_NE(block.Terminator(), ";");
  const std::string wrapped = block.Wrap("CREATE PROCEDURE P " + body);
  EXPECT_EQ(wrapped, "SET TERM " + block.Terminator() + " ;\nCREATE PROCEDURE P " + body + "\n" +
                         block.Terminator() + "\nSET TERM ; " + block.Terminator() + "\n");
}

TEST(LogNoteOfSource, HoldsNoCommentOrStringMarks) {
  // The marks, the zero byte and the line end become hex codes: the apostrophe turns into \x27.
  const std::string note = LogNoteOfSource(std::string("a'--/*\0\n", 8));
  EXPECT_EQ(note, "a\\x27\\x2D\\x2D\\x2F\\x2A\\x00\\x0A");
}

}  // namespace
}  // namespace script
