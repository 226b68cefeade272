// The delta file of a database locked for backup: its page map, and its pages seen
// through the page reader and the scan. Files made by the engine are covered by the
// end-to-end test; these images show the damage cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "log/log.h"
#include "ods/delta_file.h"
#include "ods/layout.h"
#include "report/recovery_model.h"
#include "ods_test_util.h"

namespace {

using odstest::OdsVersion;
using pagebuild::Bytes;
using pagebuild::DataPage;
using pagebuild::Image;

constexpr uint32_t kPageSize = 1024;
constexpr uint16_t kRelation = 130;

// A data page of the test relation that stores its own number and a generation; the
// pages of the database files have generation 1, so a page read shows by its
// generation which copy it is.
Bytes Data(uint32_t number, uint32_t sequence, uint32_t generation = 1) {
  DataPage page(kPageSize, kRelation, sequence);
  page.Add(pagebuild::PlainRecord(odstest::Row(static_cast<int32_t>(number), "p")));
  pagebuild::Put32(page.bytes, ods::kPageGenerationAt, generation);
  pagebuild::Put32(page.bytes, ods::kPageNumberAt, number);
  return page.bytes;
}

// A primary file of `pages` pages, data pages 2.. of relation 130 with sequences 0..,
// and a header with the given flags.
std::string WriteDatabase(const std::string& folder, uint16_t flags, uint32_t pages = 6) {
  Image image(kPageSize);
  Bytes header = pagebuild::HeaderPage(kPageSize, 0x80, 12);
  pagebuild::Put16(header, ods::kHeaderFlagsAt, static_cast<uint16_t>(0x12 | flags));
  image.Put(0, header);
  for (uint32_t p = 2; p < pages; ++p) image.Put(p, Data(p, p - 2));
  const std::string path = folder + "/db.fdb";
  EXPECT_TRUE(image.Write(path));
  return path;
}

// A delta file: allocation pages with the given lists; copies at their places.
class Delta {
 public:
  // Starts the group whose allocation page is delta page `at` and lists `pages`.
  void Group(uint32_t at, const std::vector<uint32_t>& pages, uint32_t count = 0xFFFFFFFFu) {
    Bytes allocation(kPageSize, 0);
    pagebuild::Put32(allocation, ods::kDeltaCountAt, count == 0xFFFFFFFFu ? static_cast<uint32_t>(pages.size()) : count);
    for (size_t j = 0; j < pages.size(); ++j) {
      pagebuild::Put32(allocation, ods::kDeltaPagesAt + j * ods::kDeltaEntrySize, pages[j]);
    }
    image.Put(at, allocation);
  }
  Image image{kPageSize};
};

std::vector<std::string> LogLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Logged(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

uint32_t Generation(const uint8_t* page) { return ods::Get32(page + ods::kPageGenerationAt); }

class DeltaFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = pagebuild::TestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    logPath = folder + "/run.log";
    std::remove(logPath.c_str());
    gLog.Open(logPath.c_str(), true);
    gLog.Enable();
    qyv_gl.ResetCounters();
  }
  void TearDown() override {
    gLog.Close();
    VqInternalData::DeltaPath.clear();
  }
  std::string folder;
  std::string logPath;
  OdsVersion version{12, 0x80};
};

TEST_F(DeltaFileTest, CopiesReplaceTheirPagesAndAddPagesPastTheFiles) {
  const std::string db = WriteDatabase(folder, ods::kBackupLocked);
  // Page 3 changed, page 7 new: sequence 5 of the relation.
  Delta delta;
  delta.Group(0, {3, 7});
  delta.image.Put(1, Data(3, 1, 5));
  delta.image.Put(2, Data(7, 5, 9));
  ASSERT_TRUE(delta.image.Write(db + ".delta"));

  CDatabasePages pages;
  ASSERT_EQ(odstest::OpenAndScan(pages, db), kOk);
  EXPECT_EQ(pages.backupState, ods::BackupState::kLocked);
  EXPECT_EQ(pages.delta().PagesHeld(), 2u);
  EXPECT_EQ(qyv_gl.DeltaPages, 2u);
  EXPECT_EQ(pages.TotalPages(), 7u);

  std::vector<uint8_t> buffer(2 * kPageSize);
  uint32_t got = 0;
  ASSERT_EQ(pages.ReadPages(buffer.data(), 2, 2, &got), kOk);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(Generation(buffer.data()), 1u);
  EXPECT_EQ(Generation(buffer.data() + kPageSize), 5u);
  // Past the end of the file, also once the file map bounds the files.
  pages.fileMapReady = true;
  ASSERT_EQ(pages.ReadPages(buffer.data(), 7, 1, &got), kOk);
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(Generation(buffer.data()), 9u);
  EXPECT_EQ(pages.ReadPages(buffer.data(), 8, 1, &got), kOutsideFiles);

  // The scan lists the new page and the copy of page 3 once.
  const std::vector<BlockEntry> blocks = pages.BlocksOf(kRelation);
  std::vector<uint32_t> numbers;
  for (const BlockEntry& b : blocks) numbers.push_back(b.pageNumber);
  EXPECT_EQ(numbers, (std::vector<uint32_t>{2, 3, 4, 5, 7}));
  EXPECT_TRUE(Logged(LogLines(logPath), "merged: it replaces 2 pages of the database"));
}

// A copy that names a page beyond any the database can have (its files and every page the
// delta holds) is passed over: once it grew the page report to four billion entries.
TEST_F(DeltaFileTest, ACopyOfAPageBeyondAnyTheDatabaseCanHaveIsPassedOver) {
  const std::string db = WriteDatabase(folder, ods::kBackupLocked);
  Delta delta;
  delta.Group(0, {3, 0xFFFFFFF0u});
  delta.image.Put(1, Data(3, 1, 5));
  delta.image.Put(2, Data(0xFFFFFFF0u, 5, 9));
  ASSERT_TRUE(delta.image.Write(db + ".delta"));

  CDatabasePages pages;
  ASSERT_EQ(odstest::OpenAndScan(pages, db), kOk);
  std::vector<uint32_t> numbers;
  for (const BlockEntry& b : pages.BlocksOf(kRelation)) numbers.push_back(b.pageNumber);
  EXPECT_EQ(numbers, (std::vector<uint32_t>{2, 3, 4, 5}));
  EXPECT_LT(report::Current().Pages().size(), 64u);
  EXPECT_TRUE(Logged(LogLines(logPath), "1 copies name pages beyond any the database can have; passed over"));
}

// A list that names page 0xFFFFFFFF, the number that marks a delta page as none: the
// entry is no copy. Once its page was read from the delta, refused there, and the read of
// the files stopped at it with nothing read, for ever.
TEST_F(DeltaFileTest, AnEntryOfTheNumberThatMeansNoPageIsNoCopy) {
  for (const bool byNumbers : {false, true}) {
    const std::string db = WriteDatabase(folder, ods::kBackupLocked);
    Delta delta;
    // A count the allocation page cannot hold makes the copies say which pages they are.
    delta.Group(0, {3, 0xFFFFFFFFu}, byNumbers ? 0x7FFFFFFFu : 0xFFFFFFFFu);
    delta.image.Put(1, Data(3, 1, 5));
    delta.image.Put(2, Data(0xFFFFFFFFu, 5, 9));
    ASSERT_TRUE(delta.image.Write(db + ".delta"));

    CDatabasePages pages;
    ASSERT_EQ(odstest::OpenAndScan(pages, db), kOk) << byNumbers;
    EXPECT_EQ(pages.delta().PagesHeld(), 1u) << byNumbers;
    std::vector<uint8_t> buffer(kPageSize);
    uint32_t got = 0;
    ASSERT_EQ(pages.ReadPages(buffer.data(), 3, 1, &got), kOk);
    EXPECT_EQ(Generation(buffer.data()), 5u) << byNumbers;
    // Ends, whatever it returns.
    pages.ReadPages(buffer.data(), 0xFFFFFFFFu, 1, &got);
    pages.fileMapReady = true;
    EXPECT_EQ(pages.ReadPages(buffer.data(), 0xFFFFFFFFu, 1, &got), kOutsideFiles) << byNumbers;
  }
}

TEST_F(DeltaFileTest, GroupsFollowEachOtherAfterAFullAllocationPage) {
  const uint32_t capacity = ods::DeltaGroupCapacity(kPageSize);
  ASSERT_EQ(capacity, 255u);
  Delta delta;
  std::vector<uint32_t> first;
  for (uint32_t j = 0; j < capacity; ++j) first.push_back(1000 + j);
  delta.Group(0, first);
  delta.Group(capacity + 1, {5000, 5001});
  for (uint32_t j = 0; j < capacity; ++j) delta.image.Put(1 + j, Data(1000 + j, j));
  delta.image.Put(capacity + 2, Data(5000, 0));
  delta.image.Put(capacity + 3, Data(5001, 0));
  const std::string path = folder + "/groups.delta";
  ASSERT_TRUE(delta.image.Write(path));

  ods::DeltaFile file;
  ASSERT_TRUE(file.Open(odstest::Path16(path), kPageSize, true));
  EXPECT_EQ(file.PagesHeld(), capacity + 2u);
  EXPECT_EQ(file.PageAt(0), ods::DeltaFile::kNoPage);
  EXPECT_EQ(file.PageAt(capacity), 1000u + capacity - 1);
  EXPECT_EQ(file.PageAt(capacity + 1), ods::DeltaFile::kNoPage);
  EXPECT_EQ(file.PageAt(capacity + 3), 5001u);
  EXPECT_EQ(file.PagesFrom(5000), 2u);
}

// Damage of the delta file: what stays in the map and what the reader then gives.
TEST_F(DeltaFileTest, DamagedCopiesAndListsFallBackToTheDatabaseFiles) {
  const struct Case {
    const char* name;
    void (*build)(Delta&);
    uint32_t page;        // page read through the reader
    uint32_t generation;  // of the copy it must show (1: the database file's)
    const char* logged;
  } cases[] = {
      {"a copy that stores another number",
       [](Delta& d) {
         d.Group(0, {3});
         d.image.Put(1, Data(4, 1, 5));
       },
       3, 1, "the copy of page 3 at delta page 1 stores another page number"},
      {"a copy past the end of the delta file",
       [](Delta& d) {
         d.Group(0, {3, 4});
         d.image.Put(1, Data(3, 1, 2));
       },
       4, 1, "1 copies listed at allocation page 0 are past the end of the file"},
      {"an allocation page that claims too many copies",
       [](Delta& d) {
         d.Group(0, {}, 100000);
         d.image.Put(2, Data(4, 2, 9));
       },
       4, 9, "copies of delta pages 1 to"},
      {"a page listed twice: the higher generation wins",
       [](Delta& d) {
         d.Group(0, {5, 5});
         d.image.Put(1, Data(5, 3, 3));
         d.image.Put(2, Data(5, 3, 7));
       },
       5, 7, "page 5 has 2 copies; the one at delta page 2 (generation 7) is used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = WriteDatabase(folder, ods::kBackupLocked);
    Delta delta;
    c.build(delta);
    ASSERT_TRUE(delta.image.Write(db + ".delta"));
    CDatabasePages pages;
    ASSERT_EQ(odstest::OpenAndScan(pages, db), kOk);
    std::vector<uint8_t> buffer(kPageSize);
    uint32_t got = 0;
    ASSERT_EQ(pages.ReadPages(buffer.data(), c.page, 1, &got), kOk);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(Generation(buffer.data()), c.generation);
    EXPECT_TRUE(Logged(LogLines(logPath), c.logged)) << c.logged;
  }
}

TEST_F(DeltaFileTest, TheBackupStateDecidesWhetherADeltaFileIsRead) {
  const struct Case {
    const char* name;
    uint16_t flags;
    bool deltaBeside;
    bool namedFolder;  // --delta names a folder
    uint32_t generationOfPage3;
    int32_t missing;
    const char* logged;
  } cases[] = {
      {"normal: a delta file left behind is older than the database", 0, true, false, 1, 0,
       "is not locked for backup (header flags 0x12); the delta file"},
      {"locked without a delta file", ods::kBackupLocked, false, false, 1, 1,
       "WARNING: the database was locked for backup; its delta file"},
      {"merging", ods::kBackupMerge, true, false, 5, 0, "Backup state: merging after a backup lock"},
      {"locked, --delta names a folder", ods::kBackupLocked, false, true, 1, 1,
       "is not a regular file; it is not opened"},
      {"both state bits, a delta file beside", ods::kBackupStateMask, true, false, 5, 0,
       "Backup state: damaged (header flags 0xC12)"},
      {"both state bits, no delta file", ods::kBackupStateMask, false, false, 1, 0,
       "The backup state of the header is damaged (flags 0xC12) and no delta file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qyv_gl.ResetCounters();
    std::filesystem::remove(folder + "/db.fdb.delta");
    const std::string db = WriteDatabase(folder, c.flags);
    if (c.deltaBeside) {
      Delta delta;
      delta.Group(0, {3});
      delta.image.Put(1, Data(3, 1, 5));
      ASSERT_TRUE(delta.image.Write(db + ".delta"));
    }
    VqInternalData::DeltaPath = c.namedFolder ? odstest::Path16(folder) : u"";
    CDatabasePages pages;
    ASSERT_EQ(odstest::OpenAndScan(pages, db), kOk);
    std::vector<uint8_t> buffer(kPageSize);
    ASSERT_EQ(pages.ReadPages(buffer.data(), 3, 1), kOk);
    EXPECT_EQ(Generation(buffer.data()), c.generationOfPage3);
    EXPECT_EQ(qyv_gl.DeltaMissing, c.missing);
    EXPECT_TRUE(Logged(LogLines(logPath), c.logged)) << c.logged;
  }
}

}  // namespace
