// Transaction states and the choice of a record's committed version: the inventory
// page's two bits per transaction, back versions whole and as differences, delete
// stubs, limbo, damaged chains, and the rows of committed deletes.
#include <gtest/gtest.h>

#include "ods/layout.h"
#include "ods/record_versions.h"
#include "ods/transactions.h"
#include "ods_test_util.h"

namespace {

using odstest::Row;
using odstest::TableFile;
using pagebuild::Bytes;
using pagebuild::DataPage;

constexpr uint32_t kCommitted = 5, kDead = 6, kActive = 7, kLimbo = 8;
constexpr uint32_t kNext = 20;
constexpr uint32_t kTipPage = 3;

// An inventory page: every transaction committed except those named.
Bytes InventoryPage(uint32_t pageSize) {
  Bytes page(pageSize, 0xFF);
  std::fill(page.begin(), page.begin() + 20, 0);
  page[0] = ods::kPageTypeTransactions;
  pagebuild::Put32(page, 16, 0);
  auto set = [&](uint32_t tx, uint8_t state) {
    uint8_t& byte = page[20 + tx / 4];
    byte = static_cast<uint8_t>((byte & ~(3 << (2 * (tx % 4)))) | (state << (2 * (tx % 4))));
  };
  set(kDead, 2);
  set(kActive, 0);
  set(kLimbo, 1);
  return page;
}

// A record with a back pointer.
Bytes WithBack(Bytes record, uint32_t page, uint16_t line) {
  pagebuild::Put32(record, 4, page);
  pagebuild::Put16(record, 8, line);
  return record;
}

// The file: header counters (oldest interesting 2, next 20) and the inventory page.
void SetUpStates(TableFile& file, bool zeroedInventory = false) {
  file.image.Header();
  Bytes header = file.image.pages[0];
  pagebuild::Put32(header, ods::kHeaderOldestInterestingAt, 2);
  pagebuild::Put32(header, ods::kHeaderNextTransactionAt, kNext);
  file.image.Put(0, header);
  file.image.Put(kTipPage, zeroedInventory ? Bytes(file.pageSize, 0) : InventoryPage(file.pageSize));
}

TEST(TransactionInventory, StatesComeFromTwoBitsPerTransaction) {
  TableFile file;
  SetUpStates(file);
  file.image.Put(1, DataPage(4096, 128, 0).bytes);
  ASSERT_TRUE(file.Open("tx_states"));
  TransactionInventory& states = file.db.transactions;
  EXPECT_TRUE(states.Committed(kDead)) << "nothing is uncommitted before the inventory is loaded";
  states.Load(file.db, {kTipPage});
  ASSERT_TRUE(states.Loaded());
  EXPECT_EQ(states.Counters().next, kNext);
  EXPECT_EQ(states.Counters().oldestInteresting, 2u);
  const struct {
    uint64_t tx;
    ods::TransactionState state;
  } cases[] = {
      {0, ods::kTransactionCommitted},     {1, ods::kTransactionCommitted},  // below the oldest interesting
      {kCommitted, ods::kTransactionCommitted}, {kDead, ods::kTransactionDead},
      {kActive, ods::kTransactionDead},  // still active after a crash: dead
      {kLimbo, ods::kTransactionLimbo},    {kNext, ods::kTransactionCommitted},
      {kNext + 1, ods::kTransactionCommitted},  // unknown to the header: kept
      {1000000, ods::kTransactionCommitted},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(states.State(c.tx), c.state) << "transaction " << c.tx;
    EXPECT_EQ(states.Committed(c.tx), c.state == ods::kTransactionCommitted) << "transaction " << c.tx;
  }
}

TEST(TransactionInventory, AnUnreadableInventoryPageCountsAsCommitted) {
  for (const bool zeroed : {true, false}) {
    TableFile file;
    SetUpStates(file, zeroed);
    file.image.Put(1, DataPage(4096, 128, 0).bytes);
    ASSERT_TRUE(file.Open(zeroed ? "tx_zeroed" : "tx_missing"));
    // Zeroed: the page is no inventory page. Missing: RDB$PAGES names no page.
    file.db.transactions.Load(file.db, zeroed ? std::vector<uint32_t>{kTipPage} : std::vector<uint32_t>{});
    EXPECT_TRUE(file.db.transactions.Committed(kDead));
    EXPECT_TRUE(file.db.transactions.Committed(kLimbo));
  }
}

TEST(TransactionInventory, PagesNotListedAreFoundThroughTheLinks) {
  TableFile file;
  SetUpStates(file);
  const uint64_t perPage = ods::TransactionsPerTip(file.pageSize);
  Bytes header = file.image.pages[0];
  pagebuild::Put32(header, ods::kHeaderNextTransactionAt, static_cast<uint32_t>(2 * perPage + 10));
  file.image.Put(0, header);
  Bytes first = InventoryPage(file.pageSize);
  pagebuild::Put32(first, ods::kTipNextAt, 4);
  file.image.Put(kTipPage, first);
  Bytes second = InventoryPage(file.pageSize);  // transactions perPage .. 2 perPage - 1
  pagebuild::Put32(second, ods::kTipNextAt, 0);
  file.image.Put(4, second);
  file.image.Put(1, DataPage(4096, 128, 0).bytes);
  ASSERT_TRUE(file.Open("tx_chain"));
  // RDB$PAGES lists only the first page; the third is lost (counts as committed).
  file.db.transactions.Load(file.db, {kTipPage});
  EXPECT_FALSE(file.db.transactions.Committed(kDead));
  EXPECT_FALSE(file.db.transactions.Committed(perPage + kDead));
  EXPECT_TRUE(file.db.transactions.Committed(perPage + kCommitted));
  EXPECT_TRUE(file.db.transactions.Committed(2 * perPage + kDead));
}

TEST(ApplyDifferences, ControlBytesCopyOrKeep) {
  const Bytes newer = pagebuild::FromText("abcdefghij");
  const struct {
    Bytes diff;
    int64_t length;
    std::string older;
  } cases[] = {
      {{static_cast<uint8_t>(-3), 2, 'X', 'Y', static_cast<uint8_t>(-5)}, 10, "abcXYfghij"},
      {{2, 'Q', 'R'}, 2, "QR"},  // the older version ends where the list ends
      {{static_cast<uint8_t>(-8), 4, 'w', 'x', 'y', 'z'}, 12, "abcdefghwxyz"},  // longer than the newer
      {{3, 'a'}, -1, ""},  // a copy past the end of the list
  };
  for (const auto& c : cases) {
    Bytes record = newer;
    record.resize(12, 0);
    EXPECT_EQ(ods::ApplyDifferences(c.diff.data(), c.diff.size(), record.data(), newer.size(), 12), c.length);
    if (c.length > 0) {
      EXPECT_EQ(std::string(record.begin(), record.begin() + c.length), c.older);
    }
  }
  Bytes record = newer;
  const Bytes far = {static_cast<uint8_t>(-10), 1, 'z'};
  EXPECT_EQ(ods::ApplyDifferences(far.data(), far.size(), record.data(), newer.size(), newer.size()), -1)
      << "never written past the capacity";
}

// One page of records in every state, their back versions on page 2.
//   slot 0  dead update, whole back version          -> "old one"
//   slot 1  dead update, back version as difference  -> "tWo" (from "two!")
//   slot 2  dead insert                              -> no row
//   slot 3  dead delete stub                         -> "kept"
//   slot 4  committed delete stub                    -> no row ("gone" when deleted rows are asked for)
//   slot 5  dead update, back pointer off the file   -> its own version, damaged
//   slot 6  dead update, back versions in a loop     -> its own version, damaged
//   slot 7  limbo update                             -> "before limbo"
//   slot 8  committed row                            -> "plain"
//   slot 9  dead update, two back versions of dead and committed transactions -> "oldest"
class Versions : public ::testing::Test {
 protected:
  void Build(TableFile& file) {
    SetUpStates(file);
    DataPage rows(4096, 128, 0);
    DataPage back(4096, 128, 1);
    using pagebuild::PlainRecord;
    rows.Add(WithBack(PlainRecord(Row(1, "new one"), 1, kDead), 2, back.Add(PlainRecord(Row(1, "old one"), 1, kCommitted, 0x02))));
    // "two!" -> "tWo": keep 11 bytes (nulls, id, length low byte), change the length
    // to 3, keep "t", write "W", keep the rest.
    Bytes diff = {static_cast<uint8_t>(-8), 1, 3, static_cast<uint8_t>(-2), 1, 'W', static_cast<uint8_t>(-18)};
    Bytes diffRecord = pagebuild::RecordHeader(13, 0x02, 1, kCommitted);
    const Bytes packed = pagebuild::Compress(diff);
    diffRecord.insert(diffRecord.end(), packed.begin(), packed.end());
    rows.Add(WithBack(PlainRecord(Row(2, "two!"), 1, kDead, 0x20), 2, back.Add(diffRecord)));
    rows.Add(PlainRecord(Row(3, "dead insert"), 1, kDead));
    rows.Add(WithBack(pagebuild::RecordHeader(13, 0x01, 1, kDead), 2, back.Add(PlainRecord(Row(4, "kept"), 1, kCommitted, 0x02))));
    rows.Add(WithBack(pagebuild::RecordHeader(13, 0x01, 1, kCommitted), 2, back.Add(PlainRecord(Row(5, "gone"), 1, kCommitted, 0x02))));
    rows.Add(WithBack(PlainRecord(Row(6, "lost chain"), 1, kDead), 500, 0));
    const uint16_t loop = back.Add(PlainRecord(Row(7, "loop"), 1, kDead, 0x02));
    rows.Add(WithBack(PlainRecord(Row(7, "looped"), 1, kDead), 2, loop));
    rows.Add(WithBack(PlainRecord(Row(8, "in limbo"), 1, kLimbo), 2, back.Add(PlainRecord(Row(8, "before limbo"), 1, kCommitted, 0x02))));
    rows.Add(PlainRecord(Row(9, "plain"), 1, kCommitted));
    const uint16_t oldest = back.Add(PlainRecord(Row(10, "oldest"), 1, kCommitted, 0x02));
    const uint16_t middle = back.Add(WithBack(PlainRecord(Row(10, "middle"), 1, kActive, 0x02), 2, oldest));
    rows.Add(WithBack(PlainRecord(Row(10, "newest"), 1, kDead), 2, middle));
    file.image.Put(1, rows.bytes);
    // The loop: the back version at `loop` points at itself.
    Bytes& page = back.bytes;
    const size_t at = 24 + 4 * loop;
    const uint16_t offset = static_cast<uint16_t>(page[at] | (page[at + 1] << 8));
    pagebuild::Put32(page, offset + 4, 2);
    pagebuild::Put16(page, offset + 8, loop);
    file.image.Put(2, page);
  }

  struct Seen {
    int32_t id;
    std::string name;
    bool broken;
  };
  static std::vector<Seen> Walk(TableFile& file) {
    std::vector<Seen> seen;
    for (int r = file.table.MoveFirst(true); !file.table.AtEnd(); r = file.table.MoveNext(true)) {
      if (r < 0) break;
      int32_t id = 0;
      file.table.GetField(0, &id);
      seen.push_back({id, file.Name(), file.table.VersionChainBroken()});
    }
    return seen;
  }
};

TEST_F(Versions, TheNewestCommittedVersionIsTheRow) {
  TableFile file;
  Build(file);
  ASSERT_TRUE(file.Open("versions"));
  file.db.transactions.Load(file.db, {kTipPage});
  const std::vector<Seen> seen = Walk(file);
  const std::vector<std::pair<int32_t, std::string>> expected = {
      {1, "old one"}, {2, "tWo"}, {4, "kept"}, {6, "lost chain"}, {7, "looped"},
      {8, "before limbo"}, {9, "plain"}, {10, "oldest"}};
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].id, expected[i].first);
    EXPECT_EQ(seen[i].name, expected[i].second) << "row " << seen[i].id;
    EXPECT_EQ(seen[i].broken, seen[i].id == 6 || seen[i].id == 7) << "row " << seen[i].id;
  }
  const VersionCounts& counts = file.table.Versions();
  EXPECT_EQ(counts.limbo, 1u);
  EXPECT_EQ(counts.broken, 2u);
  // Dead versions: rows 1, 2, 3, 4, 6, 10 (twice), and 7 with its looping back versions.
  EXPECT_GE(counts.dead, 8u);
}

TEST_F(Versions, DeletedRowsAreOnlyThoseUnderCommittedDeletes) {
  TableFile file;
  Build(file);
  ASSERT_TRUE(file.Open("versions_deleted"));
  file.db.transactions.Load(file.db, {kTipPage});
  file.table.SetDeletedRows(true);
  const std::vector<Seen> seen = Walk(file);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].id, 5);
  EXPECT_EQ(seen[0].name, "gone");
}

TEST_F(Versions, WithoutTheInventoryEveryPrimaryVersionIsTheRow) {
  TableFile file;
  Build(file);
  ASSERT_TRUE(file.Open("versions_unloaded"));
  std::vector<int32_t> ids;
  for (const Seen& s : Walk(file)) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 6, 7, 8, 9, 10}));
}

}  // namespace
