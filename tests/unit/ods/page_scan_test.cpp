// The page scan: grouping data pages by relation in sequence order, duplicates, pages
// that are not part of a relation's sequence, generator pages.
#include <gtest/gtest.h>

#include "ods_test_util.h"

namespace {

using odstest::OdsVersion;
using pagebuild::DataPage;
using pagebuild::Image;

class PageScan : public ::testing::Test {
 protected:
  void Scan(const Image& image) {
    const std::string path = pagebuild::TestFolder("scan") + "/db.fdb";
    ASSERT_TRUE(image.Write(path));
    ASSERT_EQ(odstest::OpenAndScan(db, path), kOk);
  }
  OdsVersion version{12, 0x80};
  CDatabasePages db;
};

TEST_F(PageScan, SortsBySequenceAndNumbersRecordsByTheStoredSequence) {
  Image image(1024);
  image.Header();
  image.Put(3, DataPage(1024, 130, 2).bytes);
  image.Put(7, DataPage(1024, 130, 0).bytes);
  image.Put(5, DataPage(1024, 130, 1).bytes);
  // Relation 131 lost its page of sequence 2.
  image.Put(8, DataPage(1024, 131, 3).bytes);
  image.Put(9, DataPage(1024, 131, 0).bytes);
  image.Put(10, DataPage(1024, 131, 1).bytes);
  Scan(image);

  const std::vector<PageRef>& pages = db.dataPageMap[130];
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].pageNumber, 7u);
  EXPECT_EQ(pages[1].pageNumber, 5u);
  EXPECT_EQ(pages[2].pageNumber, 3u);

  TableProperties props;
  ASSERT_EQ(db.GetTableBlks(131, props), kOk);
  const uint32_t r = CDatabasePages::RecordsPerPage(1024);
  ASSERT_EQ(props.blocks.size(), 3u);
  EXPECT_EQ(props.blocks[0].firstRecord, 0u);
  EXPECT_EQ(props.blocks[1].firstRecord, r);
  EXPECT_EQ(props.blocks[2].firstRecord, 3u * r);  // sequence 3, not position 2
  EXPECT_EQ(props.blocks[2].pageNumber, 8u);
  // A relation is handed out once.
  EXPECT_EQ(db.GetTableBlks(131, props), kNotFound);
  EXPECT_EQ(db.dataPageMap.count(131), 0u);
}

TEST_F(PageScan, DuplicateSequenceKeepsTheFirstPage) {
  Image image(1024);
  image.Header();
  image.Put(9, DataPage(1024, 130, 4).bytes);
  image.Put(12, DataPage(1024, 130, 4).bytes);
  Scan(image);
  ASSERT_EQ(db.dataPageMap[130].size(), 1u);
  EXPECT_EQ(db.dataPageMap[130][0].pageNumber, 9u);
  EXPECT_EQ(db.scanCounts.duplicates, 1u);
}

// Pages of other kinds never hide a data page: an all-zero page reads as relation 0,
// sequence 0, and an orphan page (holding only tail fragments of long records) carries
// sequence 0 of its relation.
TEST_F(PageScan, OnlyDataPagesOfTheSequenceAreListed) {
  Image image(1024);
  image.Header();
  image.Put(2, pagebuild::Bytes(1024, 0));
  image.Put(3, DataPage(1024, 128, 0, 0x03).bytes);  // orphan page
  image.Put(4, DataPage(1024, 0, 0).bytes);
  image.Put(5, DataPage(1024, 128, 0).bytes);
  pagebuild::Bytes index(1024, 0);
  index[0] = 7;  // an index page with relation 128 / sequence 0 at the same offsets
  image.Put(6, index);
  Scan(image);
  ASSERT_EQ(db.dataPageMap[0].size(), 1u);
  EXPECT_EQ(db.dataPageMap[0][0].pageNumber, 4u);
  ASSERT_EQ(db.dataPageMap[128].size(), 1u);
  EXPECT_EQ(db.dataPageMap[128][0].pageNumber, 5u);
}

TEST_F(PageScan, GeneratorPagesInScanOrderWithoutDuplicates) {
  Image image(1024);
  image.Header();
  image.Put(6, pagebuild::GeneratorPage(1024, 1, {5}));
  image.Put(4, pagebuild::GeneratorPage(1024, 0, {7}));
  image.Put(8, pagebuild::GeneratorPage(1024, 1, {9}));
  Scan(image);
  ASSERT_EQ(db.generatorPages.size(), 2u);
  EXPECT_EQ(db.generatorPages[0].pageNumber, 4u);
  EXPECT_EQ(db.generatorPages[1].pageNumber, 6u);
}

TEST_F(PageScan, AFileOfManyRunsIsScannedInFileOrder) {
  // Pages of 1 KB: a run of the scan is 1,024 pages, and the file holds 20 of them and
  // part of another, more than the runs read ahead at a time.
  Image image(1024);
  image.Header();
  const uint32_t generatorAt[] = {2, 3000, 7777, 12300, 19999, 20600};
  for (uint32_t i = 0; i < std::size(generatorAt); ++i)
    image.Put(generatorAt[i], pagebuild::GeneratorPage(1024, i, {i}));
  // Relation 150: one page in each run, its sequences running backwards through the file,
  // and a second page of sequence 0 later in the file, which the first one wins over.
  for (uint32_t run = 0; run <= 20; ++run) image.Put(run * 1024 + 5, DataPage(1024, 150, 20 - run).bytes);
  image.Put(20 * 1024 + 9, DataPage(1024, 150, 0).bytes);
  Scan(image);
  ASSERT_EQ(db.generatorPages.size(), std::size(generatorAt));
  for (size_t i = 0; i < std::size(generatorAt); ++i) EXPECT_EQ(db.generatorPages[i].pageNumber, generatorAt[i]);
  const std::vector<PageRef>& pages = db.dataPageMap[150];
  ASSERT_EQ(pages.size(), 21u);
  for (uint32_t sequence = 0; sequence <= 20; ++sequence)
    EXPECT_EQ(pages[sequence].pageNumber, (20 - sequence) * 1024 + 5) << sequence;
}

TEST_F(PageScan, PartialLastPageIsExamined) {
  Image image(1024);
  image.Header();
  image.Put(1, DataPage(1024, 140, 0).bytes);
  const std::string path = pagebuild::TestFolder("partial") + "/db.fdb";
  ASSERT_TRUE(image.Write(path));
  // Cut the file to 1024 + 100 bytes.
  ASSERT_EQ(truncate(path.c_str(), 1124), 0);
  ASSERT_EQ(odstest::OpenAndScan(db, path), kOk);
  EXPECT_EQ(db.dataPageMap[140].size(), 1u);
}

TEST_F(PageScan, BreakEndsTheScan) {
  Image image(1024);
  image.Header();
  image.Put(1, DataPage(1024, 140, 0).bytes);
  const std::string path = pagebuild::TestFolder("break") + "/db.fdb";
  ASSERT_TRUE(image.Write(path));
  ASSERT_EQ(db.OpenFiles(odstest::Path16(path)), kOk);
  ASSERT_EQ(db.CheckPageSize(), kOk);
  odstest::BreakByte breakByte;
  breakByte.flag = 1;
  EXPECT_EQ(db.ScanPages(), kBreak);
  EXPECT_TRUE(db.dataPageMap.empty());
}

}  // namespace
