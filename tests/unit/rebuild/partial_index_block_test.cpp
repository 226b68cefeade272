// The block a partial index is written in, read back the way qyv-rebuild reads it, and
// the engine version texts it decides by.
#include "rebuild/partial_index_block.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "rebuild/connection.h"
#include "rebuild/script_reader.h"
#include "rebuild/statement_tokens.h"
#include "script/passes/indices.h"

namespace {

// Every statement of `script` with its significant tokens, read as qyv-rebuild reads it.
struct ReadStatement {
  std::string text;
  std::vector<sql::Token> tokens;
};

std::vector<ReadStatement> ReadScript(const std::string& script) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("qyv_partial_index_block_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".sql");
  {
    std::ofstream out(path, std::ios::binary);
    out << script;
  }
  std::vector<ReadStatement> read;
  rebuild::ScriptReader reader;
  EXPECT_TRUE(reader.Open(platform::FromNarrow(path.string())));
  rebuild::Statement statement;
  while (reader.Next(&statement) == rebuild::ScriptReader::Result::kStatement)
    read.push_back({std::string(statement.text), *statement.tokens});
  std::filesystem::remove(path);
  return read;
}

TEST(PartialIndexBlock, TheWrittenBlockReadsBackToItsStatements) {
  // Names and a condition that need quotes and doubled apostrophes, and a condition
  // that holds the block's own words.
  const std::string create = script::IndexStatement(
      true, true, "ix \"odd\"", "T'S", "\"Mixed\"", "", "WHERE \"Mixed\" <> 'EXECUTE STATEMENT ''x''' -- end");
  ASSERT_EQ(create.substr(create.size() - 2), ";\n");
  const std::vector<std::string> statements{create.substr(0, create.size() - 2),
                                            "ALTER INDEX \"ix \"\"odd\"\"\" INACTIVE"};
  const std::vector<ReadStatement> read =
      ReadScript(script::PartialIndexBlock("ix \"odd\"", "T'S", statements) + "COMMIT;\n");
  // The block and COMMIT (the reader takes SET TERM itself).
  ASSERT_EQ(read.size(), 2u);
  rebuild::PartialIndexBlock block;
  ASSERT_TRUE(rebuild::ParsePartialIndexBlock(read[0].text, read[0].tokens, &block)) << read[0].text;
  EXPECT_EQ(block.statements, statements);
  EXPECT_EQ(block.index, "\"ix \"\"odd\"\"\"");
  EXPECT_EQ(block.relation, "\"T'S\"");
  // Other blocks are run as they stand.
  const std::vector<ReadStatement> other = ReadScript(
      "SET TERM ^ ;\nEXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'CREATE INDEX I ON T (A)'; END^\nSET TERM ; ^\n"
      "EXECUTE BLOCK RETURNS (X INTEGER) AS BEGIN X = 1; SUSPEND; END;\n");
  int blocks = 0;
  for (const ReadStatement& statement : other) {
    if (statement.text.compare(0, 7, "EXECUTE") != 0) continue;
    ++blocks;
    EXPECT_FALSE(rebuild::ParsePartialIndexBlock(statement.text, statement.tokens, &block)) << statement.text;
  }
  EXPECT_EQ(blocks, 2);
}

TEST(PartialIndexBlock, EngineMajorVersions) {
  const struct {
    const char* text;
    int major;
  } cases[] = {
      {"LI-V4.0.5.3140 Firebird 4.0", 4},  {"WI-V5.0.4.1812 Firebird 5.0", 5},
      {"LI-T6.0.0.520 Firebird 6.0 Initial", 6}, {"WI-V2.5.9.27139 Firebird 2.5", 2},
      {"LI-V10.1.0.1 Firebird 10.1", 10},  {"", 0}, {"Firebird", 0}, {"LI-V", 0}, {"LI-Vx.0", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(rebuild::EngineMajorVersion(c.text), c.major) << c.text;
}

}  // namespace
