/*
 * Checks the way from a stored trigger type to the script that recreates the trigger. The number
 * is first decoded to timing text, then a whole CREATE TRIGGER statement is built from a
 * definition, and last the catalog passes run on an empty database object and their output files
 * are read back. That last test works through global state and a fresh output folder, which must
 * be set before a pass runs.
 */
#include "script/passes/triggers.h"

#include <gtest/gtest.h>

namespace script {
namespace {

// Values as the engine stores them for CREATE TRIGGER ... (measured on Firebird 3).
TEST(TriggerTiming, DecodesEveryKindOfTrigger) {
  // For table triggers, add 1 to the type: the lowest bit is then AFTER, and each pair of bits
  // above it names an action, 1 insert, 2 update, 3 delete. 114 + 1 is binary 1110011: AFTER, then
  // 01, 10, 11. Database triggers count up from 8192. DDL triggers have 16384 set, with the lowest
  // bit for AFTER and one bit per statement: 16395 is 16384 + 8 + 2 + 1, so DROP TABLE, CREATE
  // TABLE and AFTER.
  struct Case {
    int64_t type;
    const char* text;
  } cases[] = {
      {1, "BEFORE INSERT\n"},
      {2, "AFTER INSERT\n"},
      {3, "BEFORE UPDATE\n"},
      {4, "AFTER UPDATE\n"},
      {5, "BEFORE DELETE\n"},
      {6, "AFTER DELETE\n"},
      {17, "BEFORE INSERT OR UPDATE\n"},
      {25, "BEFORE INSERT OR DELETE\n"},
      {27, "BEFORE UPDATE OR DELETE\n"},
      {114, "AFTER INSERT OR UPDATE OR DELETE\n"},
      {8192, "ON CONNECT\n"},
      {8193, "ON DISCONNECT\n"},
      {8194, "ON TRANSACTION START\n"},
      {8195, "ON TRANSACTION COMMIT\n"},
      {8196, "ON TRANSACTION ROLLBACK\n"},
      {16395, "AFTER CREATE TABLE OR DROP TABLE\n"},
      {16416, "BEFORE ALTER PROCEDURE\n"},
      {81921, "AFTER CREATE EXCEPTION\n"},
      {140737488371712, "BEFORE DROP MAPPING\n"},
      {540672, "BEFORE CREATE VIEW\n"},
      {9223372036854767614, "BEFORE ANY DDL STATEMENT\n"},
      {9223372036854767615, "AFTER ANY DDL STATEMENT\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(TriggerTimingText(c.type), c.text) << c.type;
}

TEST(TriggerTiming, ValuesThatEncodeNoTriggerGiveNoText) {
  // Near misses of the encoding: 7 and 8 leave the first action pair empty but fill the second,
  // 129 has a bit above the third pair, 8197 is one past the last database event, and 16384 alone
  // is a DDL trigger without a statement.
  for (int64_t type : {int64_t{0}, int64_t{-1}, int64_t{7}, int64_t{8}, int64_t{129},
                       int64_t{8197}, int64_t{16384}, int64_t{16384 + (1 << 13)},
                       int64_t{16384} | (int64_t{1} << 50)}) {
    EXPECT_EQ(TriggerTimingText(type), "") << type;
    // Being in the database or DDL range is not enough: 8197 and 16384 are refused too, because
    // they decode to no event.
    EXPECT_FALSE(IsDatabaseWideTrigger(type)) << type;
  }
}

TEST(TriggerTiming, DatabaseAndDdlTriggersBelongToNoTable) {
  EXPECT_TRUE(IsDatabaseWideTrigger(8192));
  EXPECT_TRUE(IsDatabaseWideTrigger(16395));
  EXPECT_FALSE(IsDatabaseWideTrigger(1));
  EXPECT_FALSE(IsDatabaseWideTrigger(114));
}

}  // namespace
}  // namespace script

namespace script {
namespace {

// One definition is changed step by step, so each expected text also depends on the fields left
// over from the steps before.
TEST(TriggerStatement, TableAndDatabaseTriggers) {
  TriggerDefinition t;
  t.name = "T_AI";
  t.relation = "ORDERS";
  t.type = 2;
  t.position = 5;
  t.source = "AS\nBEGIN\nEND";
  EXPECT_EQ(TriggerStatement(t),
            "CREATE TRIGGER \"T_AI\" FOR ORDERS\nACTIVE AFTER INSERT\nPOSITION 5\nAS\nBEGIN\nEND \n^!\n");
  // A lower-case name must be quoted, since an unquoted identifier is folded to upper case and
  // would name another table.
  t.relation = "order";
  t.inactive = true;
  t.type = 114;
  t.position = 0;
  EXPECT_EQ(TriggerStatement(t), "CREATE TRIGGER \"T_AI\" FOR \"order\"\nINACTIVE AFTER INSERT OR "
                                 "UPDATE OR DELETE\nPOSITION 0\nAS\nBEGIN\nEND \n^!\n");
  // Without a relation the FOR clause disappears, as a database trigger belongs to no table.
  t.relation.clear();
  t.inactive = false;
  t.type = 8192;
  EXPECT_EQ(TriggerStatement(t),
            "CREATE TRIGGER \"T_AI\"\nACTIVE ON CONNECT\nPOSITION 0\nAS\nBEGIN\nEND \n^!\n");
  // A type that encodes nothing: no timing text, no position.
  t.relation = "T";
  t.type = 0;
  EXPECT_EQ(TriggerStatement(t), "CREATE TRIGGER \"T_AI\" FOR T\nACTIVE AS\nBEGIN\nEND \n^!\n");
}

}  // namespace
}  // namespace script

#include <algorithm>
#include <filesystem>

#include "run/run_state.h"
#include "script/passes/database.h"
#include "script/text/output.h"
#include "script_test_util.h"

namespace script {
namespace {

// A catalog without rows: no pass but the trigger pass leaves a script or a batch
// line; Triggers.sql holds its CONNECT and the two SET TERM lines.
TEST(CatalogPasses, AnEmptyCatalogLeavesOnlyTriggersSql) {
  OdsMajor = 12;
  OdsType = 0x80;
  const std::string folder = scripttest::FreshOutputFolder("empty_catalog");
  CDatabase db;
  ConnectLine = "CONNECT 'x.fdb' USER 'SYSDBA' PASSWORD 'p';\n";
  CreateOutputFile(u"runme.sh", &db.batchFiles.sh);
  // The passes are called through member pointers on the same object, so they share its open batch
  // file.
  for (int (CDatabase::*pass)() :
       {&CDatabase::CreateUDFs, &CDatabase::CreateExceptions, &CDatabase::CreateGenerators,
        &CDatabase::CreateDomains, &CDatabase::CreateConstraints, &CDatabase::CreateViews,
        &CDatabase::CreateProcedures, &CDatabase::CreateIndices, &CDatabase::CreateRoles,
        &CDatabase::CreateGrants, &CDatabase::CreateTriggers})
    EXPECT_EQ((db.*pass)(), 0);
  // Closed before the folder is read back, so that the batch line is in the file.
  db.batchFiles.sh.Close();
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order; sorting puts the upper-case name first.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Triggers.sql", "runme.sh"}));
  EXPECT_EQ(scripttest::ReadFile(folder + "/runme.sh"), "\"$ISQL\" -q -nodbtriggers -i 'Triggers.sql'\n");
  // The catalog's names and sources are UTF-8: the script connects in UTF8.
  EXPECT_EQ(scripttest::ReadFile(folder + "/Triggers.sql"),
            "SET NAMES UTF8;\n/*OneQuery*/\nCONNECT 'x.fdb' USER 'SYSDBA' PASSWORD 'p';\n/*OneQuery*/\n");
}

}  // namespace
}  // namespace script
