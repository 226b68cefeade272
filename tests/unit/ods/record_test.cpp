// Walking a table and decoding its records: which slots hold rows, fragment chains,
// damaged slots and pages.
#include <gtest/gtest.h>

#include "ods_test_util.h"

namespace {

using odstest::Row;
using odstest::TableFile;
using pagebuild::Bytes;
using pagebuild::DataPage;

TEST(Records, OnlySlotsHoldingRowsAreVisited) {
  TableFile file;
  DataPage first(4096, 128, 0);
  first.Add(pagebuild::PlainRecord(Row(99, "back"), 1, 2, 0x02));  // back version in slot 0
  first.Add(pagebuild::PlainRecord(Row(1, "one")));
  first.AddEmpty();
  first.Add(pagebuild::SegmentedBlobRecord({pagebuild::FromText("blob")}));
  first.Add(pagebuild::PlainRecord(Row(98, "deleted"), 1, 2, 0x01));
  first.Add(pagebuild::PlainRecord(Row(2, "two"), 1, 2, 0x20));
  first.Add(Bytes(10, 0));  // shorter than a record header
  DataPage second(4096, 128, 1);
  second.Add(pagebuild::SegmentedBlobRecord({pagebuild::FromText("blob")}));
  second.Add(pagebuild::PlainRecord(Row(3, "three")));
  file.image.Put(1, first.bytes);
  file.image.Put(2, second.bytes);
  ASSERT_TRUE(file.Open("rows"));
  EXPECT_EQ(file.Ids(), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(file.table.CountRows(), 3);

  ASSERT_EQ(file.table.MoveFirst(true), 1);  // had to move on from the back version
  EXPECT_EQ(file.Name(), "one");
  EXPECT_EQ(file.table.CurrentRecordNumber(), 1u);
  ASSERT_EQ(file.table.MoveNext(true), kOk);
  EXPECT_EQ(file.Name(), "two");
  ASSERT_EQ(file.table.MoveNext(true), kOk);
  EXPECT_EQ(file.table.CurrentRecordNumber(), CDatabasePages::RecordsPerPage(4096) + 1);
  EXPECT_EQ(file.table.MoveNext(true), 1);
  EXPECT_TRUE(file.table.AtEnd());
  EXPECT_EQ(file.table.GetField(0, nullptr), kNotFound);
}

TEST(Records, SlotArrayIsCutToTheSlotLimitOfThePage) {
  TableFile file;
  DataPage page(4096, 128, 0);
  page.Add(pagebuild::PlainRecord(Row(1, "x")));
  // 500 slots claimed, every one pointing at the record: only the 239 records a 4096-byte
  // page can number are visited (4096 / 15 = 273 would read record bytes as slots), and
  // the record they share is decoded once, as one row.
  const uint16_t offset = static_cast<uint16_t>(page.bytes[24] | (page.bytes[25] << 8));
  const uint16_t length = static_cast<uint16_t>(page.bytes[26] | (page.bytes[27] << 8));
  page.SetSlotCount(500);
  for (uint16_t i = 0; i < 500; ++i) page.SetSlot(i, offset, length);
  file.image.Put(1, page.bytes);
  ASSERT_TRUE(file.Open("slot_limit"));
  int visited = 0;
  for (int r = file.table.MoveFirst(false); r == kOk && !file.table.AtEnd(); r = file.table.MoveNext(false))
    ++visited;
  EXPECT_EQ(visited, 239);
  EXPECT_EQ(file.table.CountRows(), 1);
}

// Slots that point into the record of an earlier slot (a crafted page): no byte of the
// page is decoded twice, so such slots are passed over.
TEST(Records, SlotsIntoAnEarlierRecordArePassedOver) {
  TableFile file;
  DataPage page(4096, 128, 0);
  page.Add(pagebuild::PlainRecord(Bytes(40, 0), 1, 0));
  const uint16_t offset = static_cast<uint16_t>(page.bytes[24] | (page.bytes[25] << 8));
  const uint16_t length = static_cast<uint16_t>(page.bytes[26] | (page.bytes[27] << 8));
  page.SetSlotCount(4);
  for (uint16_t k = 1; k < 4; ++k)
    page.SetSlot(k, static_cast<uint16_t>(offset + k), static_cast<uint16_t>(length - k));
  file.image.Put(1, page.bytes);
  ASSERT_TRUE(file.Open("slot_overlap"));
  EXPECT_EQ(file.table.CountRows(), 1);
}

TEST(Records, EmptyTableAndDamagedPagesLoseOnlyTheirRows) {
  {
    TableFile empty;
    empty.image.Put(1, DataPage(4096, 129, 0).bytes);
    ASSERT_TRUE(empty.Open("empty", 129));
    empty.table.properties.blocks.clear();
    EXPECT_EQ(empty.table.MoveFirst(true), 1);
    EXPECT_TRUE(empty.table.AtEnd());
  }
  TableFile file;
  DataPage first(4096, 128, 0);
  first.Add(pagebuild::PlainRecord(Row(1, "one")));
  // A slot whose record runs past the end of the page, then a good row.
  const uint16_t bad = first.Add(pagebuild::PlainRecord(Row(50, "bad")));
  first.SetSlot(bad, 4000, 200);
  first.Add(pagebuild::PlainRecord(Row(2, "two")));
  DataPage third(4096, 128, 2);
  third.Add(pagebuild::PlainRecord(Row(3, "three")));
  file.image.Put(1, first.bytes);
  file.image.Put(2, DataPage(4096, 128, 1).bytes);
  file.image.Put(3, third.bytes);
  ASSERT_TRUE(file.Open("damaged"));
  // The page of sequence 1 turns to garbage after the scan.
  std::vector<uint8_t> garbage(4096, 0xC3);
  {
    platform::File f;
    ASSERT_TRUE(f.Open(odstest::Path16(file.path), platform::Access::kReadWrite,
                       platform::Disposition::kOpenExisting));
    ASSERT_TRUE(f.WriteAt(2 * 4096, garbage.data(), garbage.size()));
  }
  EXPECT_EQ(file.Ids(), (std::vector<int32_t>{1, 2, 3}));
  // The first page unreadable (beyond the files once they are bounded): the rest reads.
  file.table.properties.blocks[0].pageNumber = 1000;
  file.db.fileMapReady = true;
  EXPECT_EQ(file.Ids(), (std::vector<int32_t>{3}));
}

class Fragments : public ::testing::Test {
 protected:
  void SetUp() override {
    row_.resize(150);
    for (size_t i = 0; i < row_.size(); ++i) row_[i] = static_cast<uint8_t>(i * 7 + 1);
    head_.assign(row_.begin(), row_.begin() + 100);
  }
  // The head (100 decompressed bytes) on page 1, pointing at line 0 of the orphan page
  // 2, which holds `tail`.
  void Build(const Bytes& tail, uint32_t tailTransaction, uint8_t tailFlags = 0x04) {
    DataPage page(4096, 128, 0);
    page.Add(pagebuild::ChainedRecord(pagebuild::Compress(head_), 2, 0));
    DataPage orphan(4096, 128, 0, 0x01);
    Bytes fragment = tailFlags == 0x04 ? pagebuild::LastFragment(pagebuild::Compress(tail), tailTransaction)
                                       : pagebuild::ChainedRecord(pagebuild::Compress(tail), 2, 0, tailFlags,
                                                                  0, tailTransaction);
    orphan.Add(fragment);
    file_.image.Put(1, page.bytes);
    file_.image.Put(2, orphan.bytes);
  }
  TableFile file_;
  Bytes head_, row_;
};

TEST_F(Fragments, ChainOfHeadAndLastFragmentGivesTheWholeRow) {
  // The tail fragment carries no transaction, as the engine writes it.
  Build(Bytes(row_.begin() + 100, row_.end()), 0);
  ASSERT_TRUE(file_.Open("fragments"));
  ASSERT_EQ(file_.table.MoveFirst(true), kOk);
  ASSERT_EQ(file_.table.RecordLength(), 150u);
  EXPECT_TRUE(file_.table.RecordComplete());
  EXPECT_TRUE(std::equal(row_.begin(), row_.end(), file_.table.RecordBuffer()));
  EXPECT_EQ(file_.table.CountRows(), 1);  // the fragment is not a row of its own
}

TEST_F(Fragments, ForeignTransactionOrALoopEndsTheChainWithThePartDecoded) {
  const struct {
    const char* what;
    uint32_t transaction;
    uint8_t flags;
  } cases[] = {{"other transaction", 77, 0x04}, {"fragment pointing at itself", 2, 0x0C}};
  for (const auto& c : cases) {
    TableFile file;
    file_.image.pages.clear();
    file_.image.Header();
    Build(Bytes(50, 0x11), c.transaction, c.flags);
    file.image = file_.image;
    ASSERT_TRUE(file.Open("fragment_cases"));
    ASSERT_EQ(file.table.MoveFirst(true), kOk) << c.what;
    const uint32_t expected = c.flags == 0x04 ? 100u : 150u;
    EXPECT_EQ(file.table.RecordLength(), expected) << c.what;
    EXPECT_FALSE(file.table.RecordComplete()) << c.what;
    EXPECT_TRUE(std::equal(head_.begin(), head_.end(), file.table.RecordBuffer())) << c.what;
  }
}

// Many heads that lead into one long chain of empty fragments (a crafted file): the
// scan reads no more fragments than the file has slots, where every head used to walk
// the whole chain again.
TEST(FragmentChains, SharedChainsAreReadABoundedNumberOfTimes) {
  TableFile file;
  constexpr uint16_t kHeads = 80;
  constexpr uint32_t kChain = 1092;
  constexpr uint32_t kPerPage = 120;
  constexpr uint32_t kFirstChainPage = 2;
  DataPage heads(4096, 128, 0);
  for (uint16_t i = 0; i < kHeads; ++i)
    heads.Add(pagebuild::ChainedRecord(pagebuild::Compress(Row(i, "h")), kFirstChainPage, 0));
  file.image.Put(1, heads.bytes);
  const uint32_t chainPages = (kChain + kPerPage - 1) / kPerPage;
  for (uint32_t p = 0; p < chainPages; ++p) {
    DataPage page(4096, 128, 0, 0x01);
    for (uint32_t k = 0; k < kPerPage && p * kPerPage + k < kChain; ++k) {
      const uint32_t next = p * kPerPage + k + 1;
      // Fragments that hold nothing, each pointing at the next.
      page.Add(pagebuild::ChainedRecord({}, kFirstChainPage + next / kPerPage,
                                        static_cast<uint16_t>(next % kPerPage), 0x0C));
    }
    file.image.Put(kFirstChainPage + p, page.bytes);
  }
  ASSERT_TRUE(file.Open("shared_chain"));
  const uint64_t before = file.db.pagesDelivered;
  EXPECT_EQ(file.table.CountRows(), kHeads);  // every head stays a (damaged) row
  const uint64_t reads = file.db.pagesDelivered - before;
  // At most twice the slots of the file (12 pages of 239 records), where every head
  // used to walk the whole chain (over 80,000 reads).
  EXPECT_LT(reads, 2 * 12 * 239 + 2 * (kHeads + chainPages)) << reads << " page reads";
}

}  // namespace
