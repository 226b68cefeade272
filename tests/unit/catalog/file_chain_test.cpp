// A database of three files whose chain of header pages is broken: the files named
// by RDB$FILES are opened, numbered and scanned, and every row on them is read.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog_test_util.h"
#include "ods/header_page.h"
#include "ods/layout.h"
#include "run/run_state.h"
#include "support/firebird.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kPageSize = 4096;

struct TableRows {
  const char* name;
  uint32_t relationId;
  std::string engineCount;
};

std::u16string Wide(const std::string& path) { return std::u16string(path.begin(), path.end()); }

std::vector<char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sets the run's version to the one the undamaged header states (what the driver's
// probe finds from the pages of a damaged one) and opens a catalog on `path`.
std::unique_ptr<CCatalog> OpenWithVersion(const std::string& path, const std::vector<char>& cleanHeader,
                                          int* result) {
  ods::ReadOdsVersion(reinterpret_cast<const uint8_t*>(cleanHeader.data()), cleanHeader.size(), &OdsMajor,
                      &OdsType, &OdsMinor);
  auto catalog = std::make_unique<CCatalog>();
  *result = catalog->OpenAllSystemTables(Wide(path).c_str(), u"");
  return catalog;
}

class BrokenFileChain : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fbtest::Available()) return;
    folder_ = fbtest::TempDir() + "/chain";
    fs::create_directories(folder_);
    const std::string p = folder_ + "/chain1.fdb";
    const std::string q = folder_ + "/chain2.fdb";
    const std::string r = folder_ + "/chain3.fdb";
    for (const std::string& f : {p, q, r}) std::remove(f.c_str());
    made_ = fbtest::RunScript(
        "", "CREATE DATABASE '" + p + "' PAGE_SIZE 4096 LENGTH 400 PAGES FILE '" + q +
                "' STARTING AT PAGE 401 LENGTH 400 PAGES FILE '" + r + "' STARTING AT PAGE 801;\n"
                "CREATE TABLE T (A INTEGER, B VARCHAR(200));\n"
                "CREATE TABLE U (A INTEGER, B VARCHAR(40));\nCOMMIT;\n"
                "SET TERM ^;\nEXECUTE BLOCK AS DECLARE I INT = 0; BEGIN "
                "WHILE (I < 30000) DO BEGIN INSERT INTO T VALUES (:I, LPAD(:I, 200, 'abcdefghij')); "
                "IF (MOD(I, 3) = 0) THEN INSERT INTO U VALUES (:I, LPAD(:I, 40, 'xyz')); "
                "I = I + 1; END END^\n"
                "SET TERM ;^\nCOMMIT;\n");
    if (!made_) return;
    tables_ = {{"T", 128, ""}, {"U", 129, ""}};
    for (TableRows& t : tables_) {
      const auto count = fbtest::Select(p, std::string("SELECT COUNT(*) FROM ") + t.name);
      if (count.size() == 1 && count[0].size() == 1) t.engineCount = count[0][0];
    }
  }

  void SetUp() override {
    if (!fbtest::Available()) GTEST_SKIP() << fbtest::UnavailableReason();
    ASSERT_TRUE(made_);
  }

  // Every row of both tables is read, the files are numbered as the engine made them,
  // and the file map is complete.
  static void ExpectEveryRow(CCatalog& catalog, const std::string& folder) {
    ASSERT_EQ(catalog.fileTable.size(), 3u);
    EXPECT_TRUE(catalog.fileMapReady);
    EXPECT_EQ(catalog.fileTable[1].firstPage, 401u);
    EXPECT_EQ(catalog.fileTable[2].firstPage, 801u);
    EXPECT_EQ(catalog.fileTable[1].path, Wide(folder + "/chain2.fdb"));
    EXPECT_EQ(catalog.fileTable[2].path, Wide(folder + "/chain3.fdb"));
    EXPECT_GT(catalog.fileTable[2].sizeBytes, 100u * kPageSize);  // the rows reach the third file
    for (const TableRows& t : tables_) {
      SCOPED_TRACE(t.name);
      ASSERT_FALSE(t.engineCount.empty());
      auto table = catalog.OpenUserTable(t.relationId);
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(std::to_string(table->CountRows()), t.engineCount);
    }
  }

  static std::string folder_;
  static bool made_;
  static std::vector<TableRows> tables_;
};

std::string BrokenFileChain::folder_;
bool BrokenFileChain::made_ = false;
std::vector<TableRows> BrokenFileChain::tables_;

TEST_F(BrokenFileChain, ZeroedPrimaryHeaderStillReadsTheRowsOfEveryFile) {
  const std::vector<char> original = ReadFile(folder_ + "/chain1.fdb");
  ASSERT_GT(original.size(), kPageSize);
  const std::vector<char> cleanHeader(original.begin(), original.begin() + kPageSize);

  // Where the engine left the files: RDB$FILES names them by their own paths.
  std::vector<char> damaged = original;
  std::fill(damaged.begin(), damaged.begin() + kPageSize, 0);
  const std::string inPlace = folder_ + "/damaged.fdb";
  WriteFile(inPlace, damaged);
  {
    int result = -1;
    auto catalog = OpenWithVersion(inPlace, cleanHeader, &result);
    ASSERT_EQ(result, kOk);
    ExpectEveryRow(*catalog, folder_);
  }

  // Moved together into another folder: the stored paths lead nowhere, and the files
  // are found beside the primary file under their names.
  const std::string moved = fbtest::TempDir() + "/chain_moved";
  fs::create_directories(moved);
  WriteFile(moved + "/damaged.fdb", damaged);
  fs::copy_file(folder_ + "/chain2.fdb", moved + "/chain2.fdb", fs::copy_options::overwrite_existing);
  fs::copy_file(folder_ + "/chain3.fdb", moved + "/chain3.fdb", fs::copy_options::overwrite_existing);
  const std::string away = folder_ + ".away";
  fs::remove_all(away);
  fs::rename(folder_, away);
  {
    int result = -1;
    auto catalog = OpenWithVersion(moved + "/damaged.fdb", cleanHeader, &result);
    fs::rename(away, folder_);
    ASSERT_EQ(result, kOk);
    ExpectEveryRow(*catalog, moved);
  }
}

uint64_t PhysicalPages(const std::string& folder) {
  uint64_t physical = 0;
  for (const char* name : {"/chain1.fdb", "/chain2.fdb", "/chain3.fdb"})
    physical += fs::file_size(folder + name) / kPageSize;
  return physical;
}

// The files as the header chain numbers them (no catalog).
void NumberFromHeaders(CDatabasePages& pages, const std::string& primary) {
  cattest::NewCatalog(primary);  // the run's version from the header
  ASSERT_EQ(pages.OpenFiles(Wide(primary)), kOk);
  ASSERT_EQ(pages.CheckPageSize(), kOk);
  ASSERT_EQ(pages.fileTable.size(), 3u);
}

// A middle file's header whose last-page entry claims far more pages than the file
// holds: the file after it keeps the numbering its pages show, every row is read, and
// the page total stays within what the files hold. A truncated middle file whose
// header still claims its full length does not inflate the total either.
TEST_F(BrokenFileChain, MiddleFileClaimingMorePagesThanItHolds) {
  const std::string primary = folder_ + "/chain1.fdb";
  const std::string middle = folder_ + "/chain2.fdb";
  const std::vector<char> original = ReadFile(middle);
  std::vector<char> damaged = original;
  size_t pos = ods::kHeaderEntriesAt12;
  bool found = false;
  while (pos + 2 <= kPageSize && static_cast<uint8_t>(damaged[pos]) != ods::kHeaderEntryEnd) {
    const size_t length = static_cast<uint8_t>(damaged[pos + 1]);
    if (static_cast<uint8_t>(damaged[pos]) == ods::kHeaderEntryLastPage && length >= 4) {
      for (size_t i = 0; i < 4; ++i) damaged[pos + 2 + i] = i == 3 ? 0x7F : static_cast<char>(0xFF);
      found = true;
      break;
    }
    pos += 2 + length;
  }
  ASSERT_TRUE(found);
  WriteFile(middle, damaged);
  {
    CDatabasePages pages;
    NumberFromHeaders(pages, primary);
    EXPECT_EQ(pages.fileTable[2].firstPage, 801u);
    EXPECT_EQ(pages.fileTable[1].pageCount, 400u);
    EXPECT_LE(pages.TotalPages(), PhysicalPages(folder_));
  }
  {
    int result = -1;
    auto catalog = OpenWithVersion(primary, ReadFile(primary), &result);
    EXPECT_EQ(result, kOk);
    if (result == kOk) ExpectEveryRow(*catalog, folder_);
  }

  // Truncated to 100 pages after its header.
  WriteFile(middle, std::vector<char>(original.begin(), original.begin() + 101 * kPageSize));
  {
    CDatabasePages pages;
    NumberFromHeaders(pages, primary);
    EXPECT_EQ(pages.fileTable[1].pageCount, 400u);  // what the header claims
    EXPECT_EQ(pages.PhysicalPages(1), 100u);
    EXPECT_LE(pages.TotalPages(), PhysicalPages(folder_));
  }
  WriteFile(middle, original);
}

}  // namespace
