// The analysis as a whole: what it returns for files it cannot use, how a raised
// break ends it, and the file table of a database of several files.
#include <gtest/gtest.h>

#include <algorithm>

#include "catalog/catalog.h"
#include "catalog_test_util.h"
#include "run/run_state.h"
#include "support/firebird.h"
#include "support/page_builder.h"

namespace {

const std::string& Folder() {
  static const std::string folder = pagebuild::TestFolder("analysis");
  return folder;
}

int Analyse(const std::string& path) {
  int result = 1;
  cattest::OpenCatalog(path, &result);
  return result;
}

TEST(Analysis, FilesWithoutACatalogAreRefused) {
  // No file.
  const std::string missing = Folder() + "/missing.fdb";
  {
    cattest::LogCapture capture(Folder() + "/missing.log");
    EXPECT_EQ(Analyse(missing), kReadFailed);
    const auto lines = capture.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "can`t open file " + missing), lines.end());
  }
  // A page size that is not a multiple of 1024.
  pagebuild::Image bad(4096);
  bad.Put(0, pagebuild::HeaderPage(1000, 0x80, 12));
  ASSERT_TRUE(bad.Write(Folder() + "/pagesize.fdb", 3));
  EXPECT_EQ(Analyse(Folder() + "/pagesize.fdb"), kNoCatalog);
  // A header and nothing else: no data page at all.
  pagebuild::Image empty(4096);
  empty.Header(0x80, 12);
  ASSERT_TRUE(empty.Write(Folder() + "/empty.fdb", 20));
  EXPECT_EQ(Analyse(Folder() + "/empty.fdb"), kNoCatalog);
}

class AnalysisOfEngineFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fbtest::Available()) GTEST_SKIP() << fbtest::UnavailableReason();
  }
  void TearDown() override { VqInternalData::BreakFlag = nullptr; }
};

TEST_F(AnalysisOfEngineFiles, ARaisedBreakEndsTheAnalysisAndTheTablePass) {
  const std::string db = fbtest::TempDir() + "/break.fdb";
  ASSERT_TRUE(
      fbtest::CreateDatabase(db, "CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (1);", 4096));
  static volatile uint8_t breakByte = 0;
  VqInternalData::BreakFlag = &breakByte;

  breakByte = 1;
  const int analysed = Analyse(db);
  EXPECT_TRUE(analysed == kBreak || analysed == kNoCatalog) << analysed;

  breakByte = 0;
  int result = -1;
  auto catalog = cattest::OpenCatalog(db, &result);
  ASSERT_EQ(result, kOk);
  breakByte = 1;
  EXPECT_EQ(catalog->m_RDB$RELATIONS.Create(), kBreak);
  TableProperties props;
  EXPECT_EQ(catalog->m_RDB$FORMATS.GetTableFormat(128, props), kBreak);
}

// CREATE DATABASE ... LENGTH 400 PAGES FILE ... STARTING AT PAGE 401 FILE ... STARTING
// AT PAGE 801: RDB$FILES numbers the continuation files, and the rows on their pages
// are read.
TEST_F(AnalysisOfEngineFiles, RdbFilesCompletesTheFileTableOfSeveralFiles) {
  const std::string base = fbtest::TempDir() + "/multi";
  for (const char* suffix : {"1.fdb", "2.fdb", "3.fdb"}) std::remove((base + suffix).c_str());
  ASSERT_TRUE(fbtest::RunScript("", "CREATE DATABASE '" + base +
                                        "1.fdb' PAGE_SIZE 4096 LENGTH 400 PAGES "
                                        "FILE '" +
                                        base + "2.fdb' STARTING AT PAGE 401 FILE '" + base +
                                        "3.fdb' STARTING AT PAGE 801;\n"
                                        "CREATE TABLE T (A INTEGER, B VARCHAR(200));\nCOMMIT;\n"
                                        "SET TERM ^;\nEXECUTE BLOCK AS DECLARE I INT = 0; BEGIN "
                                        "WHILE (I < 30000) DO BEGIN INSERT INTO T VALUES (:I, "
                                        "LPAD(:I, 200, 'abcdefghij')); I = I + 1; END END^\n"
                                        "SET TERM ;^\nCOMMIT;\n"));
  int result = -1;
  auto catalog = cattest::OpenCatalog(base + "1.fdb", &result);
  ASSERT_EQ(result, kOk);
  ASSERT_EQ(catalog->fileTable.size(), 3u);
  EXPECT_TRUE(catalog->fileMapReady);
  EXPECT_EQ(catalog->fileTable[0].pageCount, 401u);
  EXPECT_EQ(catalog->fileTable[1].firstPage, 401u);
  EXPECT_EQ(catalog->fileTable[1].pageCount, 400u);
  EXPECT_EQ(catalog->fileTable[2].firstPage, 801u);
  EXPECT_GT(catalog->fileTable[2].sizeBytes, 100u * 4096);  // the rows reach the third file

  auto table = catalog->OpenUserTable(128);
  ASSERT_NE(table, nullptr);
  const auto count = fbtest::Select(base + "1.fdb", "SELECT COUNT(*) FROM T");
  ASSERT_EQ(count.size(), 1u);
  EXPECT_EQ(std::to_string(table->CountRows()), count[0][0]);
}

}  // namespace
