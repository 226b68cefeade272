// Stale data pages: a page the engine released keeps its old header (relation,
// sequence) in the file, and a later page may take the same sequence elsewhere. The
// scan must keep the live page, not simply the first one in the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine_table.h"
#include "ods/layout.h"
#include "ods_test_util.h"
#include "support/firebird.h"

namespace {

using odstest::Column;
using odstest::EngineFile;
using odstest::OdsVersion;
using pagebuild::Bytes;
using pagebuild::DataPage;
using pagebuild::Image;

constexpr uint32_t kPage = 1024;
constexpr uint16_t kRelation = 130;

// A pointer page of `relation` listing `dataPages` by sequence (0 for a released page).
Bytes PointerPage(uint16_t relation, const std::vector<uint32_t>& dataPages) {
  Bytes page(kPage, 0);
  page[ods::kPageTypeAt] = ods::kPageTypePointer;
  pagebuild::Put16(page, ods::kPointerCountAt, static_cast<uint16_t>(dataPages.size()));
  pagebuild::Put16(page, ods::kPointerRelationAt, relation);
  for (size_t i = 0; i < dataPages.size(); ++i)
    pagebuild::Put32(page, ods::kPointerPagesAt + i * ods::kPointerEntrySize, dataPages[i]);
  return page;
}

DataPage PageWithRows(uint32_t sequence) {
  DataPage page(kPage, kRelation, sequence);
  page.Add(pagebuild::PlainRecord(pagebuild::FromText("row")));
  return page;
}

// Pages 5 and 9 both claim sequence 1; page 7 alone holds sequence 0 and is empty.
struct Case {
  const char* name;
  bool earlierHoldsRows;
  bool laterHoldsRows;
  uint32_t listed;  // the page the pointer page lists for sequence 1; 0: no pointer page
  uint32_t kept;
};

TEST(StalePages, TheLivePageOfASequenceIsKept) {
  const Case cases[] = {
      {"released page first, live page later", false, true, 0, 9},
      {"both hold rows: first in file order", true, true, 0, 5},
      {"neither holds rows: first in file order", false, false, 0, 5},
      {"pointer page names the later page", true, true, 9, 9},
      {"pointer page outweighs the rows", false, true, 5, 5},
      {"pointer page lists neither: rows decide", false, true, 11, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OdsVersion version{12, 0x80};
    Image image(kPage);
    image.Header();
    image.Put(5, c.earlierHoldsRows ? PageWithRows(1).bytes : DataPage(kPage, kRelation, 1).bytes);
    image.Put(7, DataPage(kPage, kRelation, 0).bytes);
    image.Put(9, c.laterHoldsRows ? PageWithRows(1).bytes : DataPage(kPage, kRelation, 1).bytes);
    if (c.listed != 0) image.Put(3, PointerPage(kRelation, {7, c.listed}));
    const std::string path = pagebuild::TestFolder("stale") + "/db.fdb";
    ASSERT_TRUE(image.Write(path));
    CDatabasePages db;
    ASSERT_EQ(odstest::OpenAndScan(db, path), kOk);
    const std::vector<PageRef>& pages = db.dataPageMap[kRelation];
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].pageNumber, 7u);  // the only page of its sequence stays
    EXPECT_EQ(pages[1].pageNumber, c.kept);
    EXPECT_EQ(db.scanCounts.duplicates, 1u);
    EXPECT_EQ(db.scanCounts.dataPages, 2u);
  }
}

// Rows deleted, their pages released, new rows inserted: the engine reuses sequences of
// released pages on other pages of the file, while the released pages keep their headers.
const char kDeleteAndRefill[] = R"(
create table t (id integer, s varchar(200));
commit;
set term ^;
execute block as declare i integer = 0; begin while (i < 20000) do begin insert into t values (:i, rpad('x', 150, 'y')); i = i + 1; end end^
set term ;^
commit;
delete from t where id < 15000;
commit;
select count(*) from t;
commit;
set term ^;
execute block as declare i integer = 0; begin while (i < 3000) do begin insert into t values (100000 + :i, rpad('z', 150, 'w')); i = i + 1; end end^
set term ;^
)";

// Zeroes every pointer page of the first user relation, so that only the records on
// the data pages can tell the live page from the released one.
void ZeroPointerPages(const std::string& path, uint32_t pageSize) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<uint8_t> page(pageSize);
  const uint64_t count = std::filesystem::file_size(path) / pageSize;
  for (uint64_t n = 0; n < count; ++n) {
    file.seekg(static_cast<std::streamoff>(n * pageSize));
    file.read(reinterpret_cast<char*>(page.data()), pageSize);
    if (page[ods::kPageTypeAt] != ods::kPageTypePointer ||
        ods::Get16(page.data() + ods::kPointerRelationAt) != odstest::kFirstUserRelation)
      continue;
    std::fill(page.begin(), page.end(), 0);
    file.seekp(static_cast<std::streamoff>(n * pageSize));
    file.write(reinterpret_cast<const char*>(page.data()), pageSize);
  }
}

TEST(StalePages, EngineFileAfterDeleteAndRefillReadsEveryRow) {
  if (!fbtest::Available()) GTEST_SKIP() << fbtest::UnavailableReason();
  const std::string path = fbtest::TempDir() + "/stale.fdb";
  ASSERT_TRUE(fbtest::CreateDatabase(path, kDeleteAndRefill, 4096));
  const auto expected = fbtest::Select(path, "select count(*), sum(id) from t");
  ASSERT_EQ(expected.size(), 1u);
  ASSERT_EQ(expected[0].size(), 2u);
  ASSERT_EQ(expected[0][0], "8000");

  const std::string withoutPointers = fbtest::TempDir() + "/stale-nopointers.fdb";
  std::filesystem::copy_file(path, withoutPointers, std::filesystem::copy_options::overwrite_existing);
  ZeroPointerPages(withoutPointers, 4096);

  for (const std::string& file : {path, withoutPointers}) {
    SCOPED_TRACE(file);
    EngineFile engine;
    ASSERT_TRUE(engine.Open(file, {Column("ID", kRdbLong, 4, 0), Column("S", kRdbVarying, 200, 1)}));
    // The file holds released pages whose sequences live pages took again.
    EXPECT_GT(engine.db.scanCounts.duplicates, 0u);
    uint64_t rows = 0;
    int64_t sum = 0;
    for (int r = engine.table.MoveFirst(true); !engine.table.AtEnd() && r >= 0; r = engine.table.MoveNext(true)) {
      int32_t id = 0;
      ASSERT_EQ(engine.table.GetField(0, &id), kOk);
      ++rows;
      sum += id;
    }
    EXPECT_EQ(std::to_string(rows), expected[0][0]);
    EXPECT_EQ(std::to_string(sum), expected[0][1]);
  }
}

}  // namespace
