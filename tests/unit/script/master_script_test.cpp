/*
 * Checks what CreateScripts writes around its passes: the two batch files, the check of the
 * functions and database.sql, as well as the order of the passes and what ends a run early.
 * PassRecorder replaces the passes with calls that note their name and can be told to fail or to
 * raise the break byte. The MasterScript fixture sets up the globals that a run reads, so a test
 * adjusts those or the recorder before CreateScripts and then reads the output folder. The
 * MasterScriptNames tests need no folder, as they call the helpers for names, password, page size
 * and the CREATE DATABASE text directly.
 */
#include "script/passes/master_script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "run/run_state.h"
#include "script/passes/database.h"
#include "script_test_util.h"

namespace {

using scripttest::ReadFile;

// The passes report their run order and may write a script or fail.
class PassRecorder : public CDatabase {
 public:
  std::vector<std::string> order;
  std::string failing;  // pass that returns failResult
  int failResult = 0;
  std::string breaking;  // pass after which the break byte is raised
  uint8_t breakByte = 0;

  // The name is noted before anything else, so a pass that fails or breaks is still the last entry
  // of order. Raising the break byte leaves the result at 0, which keeps a break apart from a
  // failure.
  int Run(const std::string& name) {
    order.push_back(name);
    if (name == breaking) breakByte = 1;
    if (name == "Domains") {
      script::OutputFile file;
      // StartScript also adds the line for Domains.sql to runme.bat and runme.sh. As no other pass
      // here starts a script, this is the one pass line the tests find there.
      StartScript(batchFiles, "Domains.sql", &file);
      WriteStatement(file, "CREATE DOMAIN D AS INTEGER;\n");
    }
    return name == failing ? failResult : 0;
  }
  int CreateUDFs() override { return Run("UDFs"); }
  int CreateExceptions() override { return Run("Exceptions"); }
  int CreateGenerators() override { return Run("Generators"); }
  int CreateCollations() override { return Run("Collations"); }
  int CreateCharacterSets() override { return Run("Character sets"); }
  int CreateDomains() override { return Run("Domains"); }
  int CreateTables() override { return Run("Tables"); }
  int CreateIndices() override { return Run("Indices"); }
  int CreateViews() override { return Run("Views"); }
  int CreateProcedures() override { return Run("Procedures"); }
  int CreateConstraints() override { return Run("Constraints"); }
  int CreateRoles() override { return Run("Roles"); }
  int CreateGrants() override { return Run("Grants"); }
  int CreateMappings() override { return Run("Mappings"); }
  int CreateComments() override { return Run("Comments"); }
  int DropRebuildHelpers() override { return Run("DropHelpers"); }
  int CreateTriggers() override { return Run("Triggers"); }
};

// A run takes its input path, password, batch header and break flag from globals, so SetUp gives
// each of them a known value before every test.
class MasterScript : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = scripttest::FreshOutputFolder("master");
    InputPath = u"/data/shop.gdb";
    // An empty password selects the default one, dbadminpw. Clearing it also keeps the password
    // that another test sets from reaching this one.
    VqInternalData::Password.clear();
    std::snprintf(BatchHeader, sizeof BatchHeader, "\t@goto start\n\t:start\n");
    // The run sees a break through this pointer, so a pass can raise it by writing to its own
    // breakByte.
    VqInternalData::BreakFlag = &db_.breakByte;
  }
  // The flag points into db_, which goes away with the fixture; left set, it would dangle.
  void TearDown() override { VqInternalData::BreakFlag = nullptr; }

  std::string File(const char* name) { return ReadFile(folder_ + "/" + name); }

  std::string folder_;
  PassRecorder db_;
};

TEST_F(MasterScript, WritesTheBatchFilesAndTheMasterScriptAndRunsThePassesInOrder) {
  ASSERT_EQ(db_.CreateScripts(), 0);
  // Tables come before the constraints and indices on them, and the triggers come last.
  EXPECT_EQ(db_.order, (std::vector<std::string>{"UDFs", "Exceptions", "Generators", "Collations",
                                                 "Character sets", "Domains", "Tables", "Constraints", "Indices",
                                                 "Views", "Procedures", "Roles", "Grants",
                                                 "Mappings", "Comments", "DropHelpers",
                                                 "Triggers"}));
  // The batch files stop unless the folder is marked complete, and when database.sql or
  // the check of the function module fails.
  const std::string bat = File("runme.bat");
  // Searching backwards from position 0 can match only there, so this tests a prefix: the header
  // from SetUp, then kBatchStart.
  EXPECT_EQ(bat.rfind("\t@goto start\n\t:start\n" + std::string(script::kBatchStart), 0), 0u);
  // With -b isql stops at the first error and returns it as its exit code, which the next line
  // tests. The scripts of the passes run without -b, so an error in one statement does not stop
  // the rest.
  EXPECT_NE(bat.find("\n%1isql.exe -q -b -nodbtriggers -i database.sql\n@if errorlevel 1 (\n"), std::string::npos);
  EXPECT_NE(bat.find("\n@%1isql.exe -q -b -nodbtriggers <CheckFunctions.sql >nul 2>&1\n"), std::string::npos);
  // The exit label directly after Domains.sql shows that a pass without a script adds no line.
  EXPECT_NE(bat.find(")\n%1isql.exe -q -nodbtriggers -i Domains.sql\n:exit\n"), std::string::npos);
  const std::string sh = File("runme.sh");
  EXPECT_EQ(sh.rfind("#!/bin/sh\n", 0), 0u);
  EXPECT_NE(sh.find("\n\"$ISQL\" -q -b -nodbtriggers -i 'database.sql'\n[ $? -eq 0 ] || {\n"), std::string::npos);
  EXPECT_NE(sh.find("\nfi\n\"$ISQL\" -q -nodbtriggers -i 'Domains.sql'\nexit 0\n"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(stat((folder_ + "/runme.sh").c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IXUSR);

  // /data/shop.gdb gives Recovered_shop.gdb: the folder is dropped, the prefix added and the
  // extension kept.
  const std::string connect = "CONNECT 'Recovered_shop.gdb' USER 'SYSDBA' PASSWORD 'dbadminpw';\n";
  EXPECT_EQ(ConnectLine, connect);
  EXPECT_EQ(File("CheckFunctions.sql"),
            connect + "/*OneQuery*/\nSELECT 1 FROM RDB$DATABASE WHERE HEX2BLOB('00') IS NULL;\n/*OneQuery*/\n");
  // database.sql creates the database and never drops one.
  EXPECT_EQ(File("database.sql"),
            std::string() +
                "CREATE DATABASE 'Recovered_shop.gdb' USER 'SYSDBA' PASSWORD 'dbadminpw';\n"
                "/*OneQuery*/\n" +
                "COMMIT;\n/*OneQuery*/\n" + std::string(script::kBlobFunctionDeclarations) +
                "/*OneQuery*/\n");
  // There is no COMMIT at the end because the recorder's pass does not call CommitAndClose.
  EXPECT_EQ(File("Domains.sql"),
            connect + "/*OneQuery*/\nCREATE DOMAIN D AS INTEGER;\n/*OneQuery*/\n");
}

// A quote inside an SQL string literal is doubled, or it would end the literal early. CONNECT and
// CREATE DATABASE have to spell the name alike, since the later scripts connect to the database
// that the first one creates.
TEST_F(MasterScript, NamesAndPasswordsAreStringLiterals) {
  InputPath = u"/data/O'Neil.fdb";
  VqInternalData::Password = u"pa'ss";
  ASSERT_EQ(db_.CreateScripts(), 0);
  EXPECT_EQ(ConnectLine, "CONNECT 'Recovered_O''Neil.fdb' USER 'SYSDBA' PASSWORD 'pa''ss';\n");
  EXPECT_NE(File("database.sql")
                .find("CREATE DATABASE 'Recovered_O''Neil.fdb' USER 'SYSDBA' PASSWORD 'pa''ss';\n"),
            std::string::npos);
}

TEST(MasterScriptNames, ANameTheCodePageCannotHoldBecomesRecoveredDB) {
  // The narrow code page outlives the test, so the previous one is put back at the end.
  const std::string previous = platform::NarrowCodePageName();
  ASSERT_TRUE(platform::SetNarrowCodePage("CP1252"));
  EXPECT_EQ(script::RebuiltDatabaseName(u"/data/\u0414\u0430\u043d\u043d\u044b\u0435.fdb"),
            "RecoveredDB.fdb");
  // Without an extension in the original name, none is added to the substitute either.
  EXPECT_EQ(script::RebuiltDatabaseName(u"/data/\u0414\u0430"), "RecoveredDB");
  // U+00E9 exists in CP1252 as the single byte E9, so this name is kept.
  EXPECT_EQ(script::RebuiltDatabaseName(u"/data/caf\u00e9.fdb"), "Recovered_caf\xE9.fdb");
  // A password the code page cannot hold is replaced by the default, just like an empty one.
  EXPECT_EQ(script::AdminPassword(u"\u0414"), "dbadminpw");
  EXPECT_EQ(script::AdminPassword(u""), "dbadminpw");
  EXPECT_EQ(script::AdminPassword(u"secret"), "secret");
  platform::SetNarrowCodePage(previous);
}

// The rebuilt database gets the original's page size, as far as the engine's clause
// reaches, and its default character set.
TEST(MasterScriptNames, TheDatabaseIsCreatedWithTheOriginalsPageSize) {
  struct Case {
    uint32_t original;
    uint32_t rebuilt;
  };
  // Sizes above 16384 are lowered to it. A result of 0 stands for no usable size: 512 is too
  // small, and 5000 is within the range but not a power of two.
  for (const Case c : {Case{4096, 4096}, Case{1024, 1024}, Case{16384, 16384}, Case{32768, 16384},
                       Case{65536, 16384}, Case{0, 0}, Case{512, 0}, Case{5000, 0}})
    EXPECT_EQ(script::RebuiltPageSize(c.original), c.rebuilt) << c.original;
  EXPECT_EQ(script::CreateDatabaseStatement("db.fdb", "pw", 8192, "WIN1252"),
            "CREATE DATABASE 'db.fdb' USER 'SYSDBA' PASSWORD 'pw' PAGE_SIZE 8192 DEFAULT "
            "CHARACTER SET WIN1252;\n");
  // Page size 0 and an empty character set each leave out their clause.
  EXPECT_EQ(script::CreateDatabaseStatement("db.fdb", "pw", 0, ""),
            "CREATE DATABASE 'db.fdb' USER 'SYSDBA' PASSWORD 'pw';\n");
}

TEST_F(MasterScript, TheMasterScriptCarriesThePageSize) {
  db_.pageSize = 8192;
  ASSERT_EQ(db_.CreateScripts(), 0);
  EXPECT_NE(File("database.sql")
                .find("CREATE DATABASE 'Recovered_shop.gdb' USER 'SYSDBA' PASSWORD 'dbadminpw' "
                      "PAGE_SIZE 8192;\n"),
            std::string::npos);
}

// Views is the tenth of the passes; kWriteFailed from it is handed back as it is, and Procedures
// and the later ones are not called.
TEST_F(MasterScript, AFailedWriteEndsTheRunWithoutTheExitLine) {
  db_.failing = "Views";
  db_.failResult = kWriteFailed;
  EXPECT_EQ(db_.CreateScripts(), kWriteFailed);
  EXPECT_EQ(db_.order.back(), "Views");
  db_.Cleanup();
  EXPECT_EQ(File("runme.bat").find(":exit"), std::string::npos);
}

TEST_F(MasterScript, NoCatalogFromTheTablePassEndsTheRun) {
  db_.failing = "Tables";
  db_.failResult = kNoCatalog;
  EXPECT_EQ(db_.CreateScripts(), kNoCatalog);
  EXPECT_EQ(db_.order.back(), "Tables");
}

// The same pass fails as in the write test, but with kNotFound: all 17 passes are called, the
// failing one included, and the run still returns 0.
TEST_F(MasterScript, OtherPassFailuresAreOnlyLogged) {
  db_.failing = "Views";
  db_.failResult = kNotFound;
  EXPECT_EQ(db_.CreateScripts(), 0);
  EXPECT_EQ(db_.order.size(), 17u);
}

// The pass itself returns 0 here, so kBreak can only come from the break byte, which is looked at
// before the next pass starts.
TEST_F(MasterScript, ABreakEndsTheRunAfterThePass) {
  db_.breaking = "Tables";
  EXPECT_EQ(db_.CreateScripts(), kBreak);
  EXPECT_EQ(db_.order.back(), "Tables");
  db_.Cleanup();
  EXPECT_EQ(File("runme.bat").find(":exit"), std::string::npos);
}

TEST_F(MasterScript, AMasterScriptThatCannotBeWrittenEndsTheRunBeforeThePasses) {
  // This folder is not created, so the run's own files fail before the first pass could be called.
  OutputFolder = platform::FromUtf8(folder_ + "/missing");
  EXPECT_EQ(db_.CreateScripts(), kWriteFailed);
  EXPECT_TRUE(db_.order.empty());
}

}  // namespace
