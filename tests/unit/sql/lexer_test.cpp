#include "sql/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<sql::TokenKind> Kinds(std::string_view text, std::string_view terminator = ";") {
  sql::Lexer lexer(text, terminator);
  std::vector<sql::TokenKind> kinds;
  sql::Token token;
  while (lexer.Next(token))
    if (token.kind != sql::TokenKind::kSpace) kinds.push_back(token.kind);
  return kinds;
}

using K = sql::TokenKind;

TEST(SqlLexer, TokensAsIsqlReadsThem) {
  // Terminators inside strings, quoted names and comments do not count; isql 3 reads
  // each of these the same way (measured).
  EXPECT_EQ(Kinds("select 'a;b' from t;"),
            (std::vector<K>{K::kWord, K::kString, K::kWord, K::kWord, K::kTerminator}));
  EXPECT_EQ(Kinds("x -- it's;\n;"), (std::vector<K>{K::kWord, K::kLineComment, K::kTerminator}));
  EXPECT_EQ(Kinds("/* it's; */;"), (std::vector<K>{K::kBlockComment, K::kTerminator}));
  EXPECT_EQ(Kinds("q'{a;'b}' ;"), (std::vector<K>{K::kString, K::kTerminator}));
  EXPECT_EQ(Kinds("Q'!x'!';"), (std::vector<K>{K::kString, K::kTerminator}));
  EXPECT_EQ(Kinds("\"a\"\"b;\";"), (std::vector<K>{K::kQuotedIdentifier, K::kTerminator}));
  EXPECT_EQ(Kinds("'it''s'"), (std::vector<K>{K::kString}));
  EXPECT_EQ(Kinds("1.5e-3+x"), (std::vector<K>{K::kNumber, K::kSymbol, K::kWord}));
  // isql opens q'...' at any q before an apostrophe, even inside a word or a number;
  // the delimiter may be any byte, a blank, a TAB or a line end too (measured on isql 3
  // and isql 4).
  EXPECT_EQ(Kinds("seq'a;a';"), (std::vector<K>{K::kWord, K::kString, K::kTerminator}));
  EXPECT_EQ(Kinds("1q'x;x';"), (std::vector<K>{K::kNumber, K::kString, K::kTerminator}));
  EXPECT_EQ(Kinds("'a'q'x;x';"), (std::vector<K>{K::kString, K::kString, K::kTerminator}));
  EXPECT_EQ(Kinds("q' it's; ';"), (std::vector<K>{K::kString, K::kTerminator}));
  EXPECT_EQ(Kinds("q'\tx;\t';"), (std::vector<K>{K::kString, K::kTerminator}));
  EXPECT_EQ(Kinds("q'\nx;\n';"), (std::vector<K>{K::kString, K::kTerminator}));
  // The close is searched from the byte after the opening delimiter.
  EXPECT_EQ(Kinds("q'x'x';"), (std::vector<K>{K::kString, K::kTerminator}));
  EXPECT_EQ(Kinds("q'xx';"), (std::vector<K>{K::kString, K::kTerminator}));
  EXPECT_EQ(Kinds("q'''';"), (std::vector<K>{K::kString, K::kTerminator}));
  EXPECT_EQ(Kinds("q'"), (std::vector<K>{K::kUnclosed}));
  EXPECT_EQ(Kinds("q'x'"), (std::vector<K>{K::kUnclosed}));
  // A terminator of several bytes is found inside words, as isql finds it.
  EXPECT_EQ(Kinds("END^!x", "^!"), (std::vector<K>{K::kWord, K::kTerminator, K::kWord}));
}

TEST(SqlLexer, LineNumbers) {
  sql::Lexer lexer("a\n'b\nc'\nd");
  sql::Token token;
  std::vector<size_t> lines;
  while (lexer.Next(token))
    if (token.kind != K::kSpace) lines.push_back(token.line);
  EXPECT_EQ(lines, (std::vector<size_t>{1, 2, 4}));
}

TEST(SqlLexer, CheckSourceFindsEveryFault) {
  struct Case {
    std::string source;
    sql::SourceFault fault;
  } cases[] = {
      {"'abc'", sql::SourceFault::kClean},
      {"7 -- note", sql::SourceFault::kClean},
      {"7 -- note\r\n+ 1", sql::SourceFault::kClean},
      {"'a;b' || \"C;\" /* ; */", sql::SourceFault::kClean},
      {"'abc", sql::SourceFault::kUnclosed},
      {"q'{abc'", sql::SourceFault::kUnclosed},
      {"\"abc", sql::SourceFault::kUnclosed},
      {"/* abc", sql::SourceFault::kUnclosed},
      {"1; SHELL touch x", sql::SourceFault::kTerminator},
      {std::string("'a\0b'", 5), sql::SourceFault::kZeroByte},
      {"7 -- a\rb", sql::SourceFault::kBadLineEnd},
      {"SELECT q' it's; ' AS X FROM RDB$DATABASE", sql::SourceFault::kClean},
      {"(S <> q'(x'';)')", sql::SourceFault::kClean},
      {"x'41' || _UTF8'b' || N'c'", sql::SourceFault::kClean},
      // Where the engine reads the q as the end of the token before it.
      {"S <> Aq'x', x'", sql::SourceFault::kAmbiguous},
      {"1q'x'' x'", sql::SourceFault::kAmbiguous},
      {"'a'q'xx'", sql::SourceFault::kAmbiguous},
      {"\"A\"q'xx'", sql::SourceFault::kAmbiguous},
      {"_utf8q'xx'", sql::SourceFault::kAmbiguous},
      {"q'\xC3\xA9" "a\xC3'", sql::SourceFault::kAmbiguous},
      {"q'x\x83x' || ';'", sql::SourceFault::kAmbiguous},
      {"q'x\x83 x' || ';'", sql::SourceFault::kClean},
      {"q' x' AS A, ';SHELL touch C;' AS B", sql::SourceFault::kTerminator},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sql::CheckSource(c.source, ";"), c.fault) << c.source;
  EXPECT_EQ(sql::CheckSource("BEGIN x; END", "^!"), sql::SourceFault::kClean);
  EXPECT_EQ(sql::CheckSource("BEGIN x; END ^! SHELL", "^!"), sql::SourceFault::kTerminator);
}

TEST(SqlLexer, WritableSourceEndsALineComment) {
  EXPECT_EQ(sql::WritableSource("7 -- c"), "7 -- c\n");
  EXPECT_EQ(sql::WritableSource("7 /* c */"), "7 /* c */");
  EXPECT_EQ(sql::WritableSource("'-- c'"), "'-- c'");
}

TEST(SqlLexer, ChooseTerminatorAvoidsEveryText) {
  EXPECT_EQ(sql::ChooseTerminator({"BEGIN END"}), "^!");
  const std::string t = sql::ChooseTerminator({"'^!' ^ !!", "#^ ~^ ^^! !^! @!@"});
  EXPECT_NE(t, ";");
  EXPECT_EQ(std::string("'^!' ^ !!").find(t), std::string::npos);
  EXPECT_EQ(std::string("#^ ~^ ^^! !^! @!@").find(t), std::string::npos);
}

}  // namespace
