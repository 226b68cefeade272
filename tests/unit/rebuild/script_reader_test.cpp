/*
 * Runs whole scripts through the statement reader and checks the texts, the line numbers and the
 * result that ended the reading. Each script is first written to a temporary file, since the
 * reader opens a path; statements are then fetched one by one until something other than a
 * statement is reported. The same reader feeds the recogniser of scripts that begin with a single
 * committed table. The last test covers finding script names in shell and Windows batch files,
 * which works on plain strings.
 */
#include "rebuild/script_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "rebuild/script_order.h"
#include "rebuild/table_prelude.h"

namespace {

struct Read {
  std::vector<std::string> texts;
  std::vector<size_t> lines;
  // The result that stopped the loop, which tells a clean end from a statement that was cut off.
  rebuild::ScriptReader::Result last;
};

// Writes `script` into a file of its own in the temporary folder.
std::filesystem::path WriteScript(const std::string& script) {
  // The test's name and a clock reading go into the file name, because one test writes several
  // scripts and other tests may run at the same time.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("qyv_reader_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".sql");
  // Binary mode keeps line ends as given on every platform. The stream closes when the function
  // returns, so the file is complete before a reader opens it.
  std::ofstream out(path, std::ios::binary);
  out << script;
  return path;
}

Read ReadAll(const std::string& script) {
  const std::filesystem::path path = WriteScript(script);
  rebuild::ScriptReader reader;
  Read read{};
  EXPECT_TRUE(reader.Open(platform::FromNarrow(path.string())));
  rebuild::Statement statement;
  for (;;) {
    read.last = reader.Next(&statement);
    if (read.last != rebuild::ScriptReader::Result::kStatement) break;
    // The text is copied here because the same statement object is handed to the next call.
    read.texts.emplace_back(statement.text);
    read.lines.push_back(statement.line);
  }
  // A cut statement adds its text but no line number, so after a cut the texts are one longer than
  // the lines.
  if (read.last == rebuild::ScriptReader::Result::kCut) read.texts.emplace_back(statement.text);
  std::filesystem::remove(path);
  return read;
}

TEST(ScriptReader, StatementsAsIsqlSplitsThem) {
  const Read read = ReadAll(
      "CONNECT 'a;b.fdb';\n/*OneQuery*/\n"
      "INSERT INTO T (A) VALUES ('x;y -- z');\n"
      "-- a comment; with a terminator\n"
      ";;\n"
      "SET TERM ^! ;\n"
      "CREATE PROCEDURE P AS BEGIN X = 1; END\n^!\n"
      "SET TERM ; ^!\n"
      "COMMIT;\n"
      "/* trailing */\n");
  ASSERT_EQ(read.last, rebuild::ScriptReader::Result::kEnd);
  // The empty statements between the semicolons, the lone comments and both SET TERM lines give
  // nothing.
  ASSERT_EQ(read.texts.size(), 4u);
  EXPECT_EQ(read.texts[0], "CONNECT 'a;b.fdb'");
  EXPECT_EQ(read.texts[1], "INSERT INTO T (A) VALUES ('x;y -- z')");
  // The line break before the terminator belongs to the statement.
  EXPECT_EQ(read.texts[2], "CREATE PROCEDURE P AS BEGIN X = 1; END\n");
  EXPECT_EQ(read.texts[3], "COMMIT");
  EXPECT_EQ(read.lines, (std::vector<size_t>{1, 3, 7, 10}));
}

// Each SET TERM form, given while "!!" is in force, with the terminator that isql 3 and
// isql 4 were measured to take after it: "!!" where they refuse it or do not read a SET
// TERM (then it is a statement of its own), "" where they take one they never find again.
TEST(ScriptReader, SetTermAsIsqlReadsIt) {
  const struct {
    const char* set;
    const char* then;
    bool statement;
  } cases[] = {
      {"SET TERM ab", "ab", false},
      {"set Term ab", "ab", false},
      {"SET TERMINATOR ab", "ab", false},
      {"SET TERMI ab", "ab", false},
      {"SET\nTERM\tab", "ab", false},
      {"SET TERM a b", "a", false},
      {"SET TERM ab /* c */", "ab", false},
      {"/* c */ SET TERM ab", "ab", false},
      {"SET TERM", ";", false},
      {"SET TERM a;b", "a;b", false},
      {"SET TERM (", "(", false},
      {"SET TERM a-", "!!", false},
      {"SET TERM *", "!!", false},
      {"SET TERM a/", "!!", false},
      {"SET TERM 'a'", "!!", false},
      {"SET TERM \"a\"", "!!", false},
      {"SET /* c */ TERM ab", "!!", true},
      {"SET TER ab", "!!", true},
      {"SET TERMS ab", "!!", true},
      {"SET TERM \xc3\xa9", "", false},
  };
  // The SELECT is ended by the terminator that should now hold, so reading it back as one
  // statement proves which one was taken. For the terminator that is never found again "ab" is
  // written instead, and the rest of the file, with its line break, comes back as a cut text.
  for (const auto& c : cases) {
    const std::string then = c.then;
    const Read read =
        ReadAll(std::string("SET TERM !! ;\n") + c.set + " !!\nSELECT 1 FROM T " + (then.empty() ? "ab" : then) + "\n");
    std::vector<std::string> want;
    // The blank before "!!" stays in the text, since only the terminator itself is removed.
    if (c.statement) want.push_back(std::string(c.set) + " ");
    want.push_back(then.empty() ? "SELECT 1 FROM T ab\n" : "SELECT 1 FROM T ");
    EXPECT_EQ(read.texts, want) << c.set;
    EXPECT_EQ(read.last, then.empty() ? rebuild::ScriptReader::Result::kCut : rebuild::ScriptReader::Result::kEnd)
        << c.set;
  }
}

TEST(ScriptReader, ACutStatementIsToldApartFromTheEnd) {
  // Cut inside a list, inside a quoted text whose semicolon ends nothing, and inside a comment. An
  // open comment counts as a cut, whereas the closed one at the end of the first script didn't.
  for (const char* cut : {"INSERT INTO T (A) VALUES (1", "INSERT INTO T (A) VALUES ('open;", "/* open"}) {
    const Read read = ReadAll(std::string("COMMIT;\n") + cut);
    EXPECT_EQ(read.last, rebuild::ScriptReader::Result::kCut) << cut;
    EXPECT_EQ(read.texts.size(), 2u) << cut;
  }
}

TEST(ScriptReader, StatementsLongerThanOnePieceOfTheFile) {
  // Statements of several MiB, and a terminator that falls on the edge of a piece.
  std::string script;
  // One MiB, five bytes less and three MiB, so the statement ends fall at different distances from
  // a round size.
  for (size_t size : {size_t{1} << 20, (size_t{1} << 20) - 5, size_t{3} << 20}) {
    script += "INSERT INTO T (A) VALUES ('" + std::string(size, 'a') + "');\n";
  }
  // Without a line break after it, so the last terminator is also the last byte of the file.
  script += "COMMIT;";
  const Read read = ReadAll(script);
  ASSERT_EQ(read.last, rebuild::ScriptReader::Result::kEnd);
  ASSERT_EQ(read.texts.size(), 4u);
  // The length is that of the statement without its semicolon, so a byte lost or doubled between
  // two pieces would show.
  EXPECT_EQ(read.texts[1].size(), std::string("INSERT INTO T (A) VALUES ('')").size() + (size_t{1} << 20) - 5);
  EXPECT_EQ(read.texts[3], "COMMIT");
  EXPECT_EQ(read.lines[3], 4u);
}

TEST(TablePrelude, OnlyATableCreatedAndCommittedBeforeAnythingElse) {
  const std::string connect = "CONNECT 'x.fdb' USER 'SYSDBA' PASSWORD 'p';\n/*OneQuery*/\n";
  // Semicolons in the quoted name and in the default value must not split the statement.
  const std::string create = "CREATE TABLE \"T;1\" (A INTEGER, B VARCHAR(10) DEFAULT ';')";
  const std::string longCreate = "CREATE TABLE L (" + std::string(40000, ' ') + "A INTEGER)";
  struct Case {
    std::string script;
    bool prelude;
    std::string charset;
    int dialect;
    std::string create;
    size_t line;
  } cases[] = {
      {connect + create + ";\n/*OneQuery*/\nCOMMIT;\nINSERT INTO \"T;1\" VALUES (1, 'a');\n", true, "", 3, create, 3},
      {"SET NAMES UTF8;\nSET SQL DIALECT 1;\n" + connect + create + ";\nCOMMIT;\n", true, "UTF8", 1, create, 5},
      {connect + longCreate + ";\nCOMMIT;", true, "", 3, longCreate, 3},
      // What could change the table or undo it: none of these is a table's start.
      {connect + create + ";\nQUIT;\n", false, "", 3, "", 0},
      {connect + create + ";\nCOMMIT WORK;\n", false, "", 3, "", 0},
      {connect + create + ";\n", false, "", 3, "", 0},
      {connect + "CREATE DOMAIN D AS INTEGER;\n" + create + ";\nCOMMIT;\n", false, "", 3, "", 0},
      {connect + "SET AUTODDL OFF;\n" + create + ";\nCOMMIT;\n", false, "", 3, "", 0},
      {"SET AUTODDL OFF;\n" + connect + create + ";\nCOMMIT;\n", false, "", 3, "", 0},
      {create + ";\n" + connect + "COMMIT;\n", false, "", 3, "", 0},
      {connect + connect + create + ";\nCOMMIT;\n", false, "", 3, "", 0},
      {connect + "INSERT INTO T VALUES (1);\nCOMMIT;\n", false, "", 3, "", 0},
      {connect + "CREATE TABLE T (A INTEGER", false, "", 3, "", 0},
  };
  for (const Case& c : cases) {
    const std::filesystem::path path = WriteScript(c.script);
    rebuild::ScriptReader reader;
    ASSERT_TRUE(reader.Open(platform::FromNarrow(path.string())));
    rebuild::TablePreludeReader prelude;
    rebuild::Statement statement;
    // Reading stops as soon as the recogniser has decided, or when the script has no further whole
    // statement.
    while (prelude.state() == rebuild::TablePreludeReader::State::kReading &&
           reader.Next(&statement) == rebuild::ScriptReader::Result::kStatement)
      prelude.Take(statement);
    // Whatever state is left when the script runs out counts as no table unless it is kTable. A
    // CREATE TABLE without its COMMIT therefore doesn't qualify.
    EXPECT_EQ(prelude.state() == rebuild::TablePreludeReader::State::kTable, c.prelude) << c.script;
    if (c.prelude) {
      // Without SET statements the character set is empty and the dialect 3. The line is that of
      // the CREATE TABLE: 3 after the two lines of the CONNECT part, 5 when two SET lines come
      // first.
      EXPECT_EQ(prelude.prelude().charset, c.charset);
      EXPECT_EQ(prelude.prelude().dialect, c.dialect);
      EXPECT_EQ(prelude.prelude().create, c.create);
      EXPECT_EQ(prelude.prelude().line, c.line);
    }
    std::filesystem::remove(path);
  }
}

TEST(ScriptOrder, NamesFromBothBatchFiles) {
  // In the shell file an apostrophe within a quoted name is written as '\'' and must come back as
  // one; lines that don't start isql give no name.
  EXPECT_EQ(rebuild::ShellScriptNames("#!/bin/sh\n\"$ISQL\" -i 'database.sql'\n\"$ISQL\" -i 'it'\\''s.sql'\nexit 0\n"),
            (std::vector<std::string>{"database.sql", "it's.sql"}));
  // In the batch file a doubled percent sign stands for one, and the carriage return at the line's
  // end must not become part of the name.
  EXPECT_EQ(rebuild::BatchScriptNames("%1isql.exe -i database.sql\r\n%1isql.exe -i \"a b%%.sql\"\r\n:exit\r\n"),
            (std::vector<std::string>{"database.sql", "a b%.sql"}));
  // isql's own switches before -i (the batch files switch database triggers off).
  EXPECT_EQ(rebuild::ShellScriptNames("\"$ISQL\" -nodbtriggers -i 'database.sql'\n\"$ISQL\" -x 'no.sql'\n"),
            (std::vector<std::string>{"database.sql"}));
  EXPECT_EQ(rebuild::BatchScriptNames("%1isql.exe -nodbtriggers -i database.sql\r\n"),
            (std::vector<std::string>{"database.sql"}));
}

}  // namespace
