// The readers against databases that the engine itself made: rows of user tables in
// every page size, stored formats, fragment chains, blobs of every storage kind, a
// database of two files, and a data page destroyed in the middle of a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine_client.h"
#include "engine_table.h"
#include "ods/layout.h"
#include "ods_test_util.h"
#include "support/firebird.h"

namespace {

using odstest::Column;
using odstest::EngineFile;
using odstest::kFirstUserRelation;
using Rows = std::vector<std::vector<std::string>>;

// GetField hands out text with each quote doubled, while isql prints it single. The search resumes
// after the quote that is kept, so four quotes in a row become two, not one.
std::string Undouble(std::string text) {
  for (size_t at = text.find("''"); at != std::string::npos; at = text.find("''", at + 1)) text.erase(at, 1);
  return text;
}

// Every row of the table as the texts isql prints (NULL as "<null>"), sorted by the
// first column (an INTEGER).
Rows ReadRows(CTable& table) {
  Rows rows;
  // Doubling quotes can make a value twice as long as stored: the VARCHAR(12000) column below may
  // need 24000 characters and a terminator.
  std::vector<char> text(70000);
  // A negative result ends the walk early without an error, so callers must compare the row count
  // with what they expect.
  for (int r = table.MoveFirst(true); !table.AtEnd() && r >= 0; r = table.MoveNext(true)) {
    std::vector<std::string> row;
    for (uint32_t i = 0; i < table.properties.columnCount(); ++i) {
      const FieldInfo& column = table.properties.columns[i];
      // IsNull takes the field id, while GetField takes the position in the column list.
      if (table.IsNull(column.fieldId)) {
        row.push_back("<null>");
        continue;
      }
      uint8_t value[16] = {};
      switch (column.typeCode) {
        case kTypeInteger: {
          int32_t n = 0;
          // A failed read counts as NULL here, unlike for text and blobs: a row stored before the
          // column was added has no descriptor for it.
          row.push_back(table.GetField(i, &n) == kOk ? std::to_string(n) : "<null>");
          break;
        }
        case kTypeChar:
        case kTypeVarchar:
          row.push_back(table.GetField(i, text.data()) == kOk ? Undouble(text.data()) : "<unreadable>");
          break;
        case kTypeBlob: {
          // The field holds only the blob's id; ReadBlob fetches the content. A blob that is found
          // but not complete is reported as unreadable too.
          const BlobData* blob = table.GetField(i, value) == kOk ? table.ReadBlob(value) : nullptr;
          row.push_back(blob != nullptr && blob->complete() ? std::string(blob->text(), blob->size())
                                                            : "<unreadable>");
          break;
        }
        default: row.push_back("<type>"); break;
      }
    }
    rows.push_back(row);
  }
  // The walk follows the pages, which need not be in key order. The first column must be a number
  // in every row, since stoll throws on "<null>".
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return std::stoll(a[0]) < std::stoll(b[0]); });
  return rows;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so in a helper it
// would not leave the test.
#define REQUIRE_ENGINE() \
  if (!fbtest::Available()) GTEST_SKIP() << fbtest::UnavailableReason()

// The first 300 rows are stored with three columns and the next 300 with four, which gives the
// table two formats. The CASE tests the multiple of 3 first, so of rows 1, 101 and 201 only 1 and
// 101 get the 20,000-byte blob; 201 is 3 * 67 and gets NULL. The quote in S exercises the
// undoubling.
const char kRowsScript[] = R"(
CREATE TABLE T (ID INTEGER NOT NULL, S VARCHAR(40), B BLOB SUB_TYPE TEXT);
SET TERM ^;
EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN
  WHILE (i <= 300) DO BEGIN
    INSERT INTO T VALUES (:i, 'row ' || :i || ' it''s',
      CASE WHEN MOD(:i, 3) = 0 THEN NULL
           WHEN MOD(:i, 100) = 1 THEN LPAD('', 20000, 'big ' || :i || ' ')
           ELSE 'blob ' || :i END);
    i = i + 1;
  END
END^
SET TERM ;^
COMMIT;
ALTER TABLE T ADD E INTEGER;
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS DECLARE i INTEGER = 301; BEGIN
  WHILE (i <= 600) DO BEGIN
    INSERT INTO T VALUES (:i, NULL, 'blob ' || :i, :i * 7);
    i = i + 1;
  END
END^
SET TERM ;^
)";

// Compares the reader with isql's own output for the same 600 rows, once per page size. Each size
// has its own file name, so the databases do not collide.
TEST(EngineFiles, RowsFormatsAndBlobsInEveryPageSize) {
  REQUIRE_ENGINE();
  for (int pageSize : {4096, 8192, 16384}) {
    SCOPED_TRACE(pageSize);
    const std::string path = fbtest::TempDir() + "/rows" + std::to_string(pageSize) + ".fdb";
    ASSERT_TRUE(fbtest::CreateDatabase(path, kRowsScript, pageSize));
    const Rows expected = fbtest::Select(path, "SELECT ID, S, B, E FROM T ORDER BY ID");
    ASSERT_EQ(expected.size(), 600u);

    EngineFile file;
    const std::vector<FieldInfo> columns = {Column("ID", kRdbLong, 4, 0), Column("S", kRdbVarying, 40, 1),
                                            Column("B", kRdbBlob, 8, 2, 1), Column("E", kRdbLong, 4, 3)};
    ASSERT_TRUE(file.Open(path, columns));
    EXPECT_EQ(file.db.pageSize, static_cast<uint32_t>(pageSize));

    // Two stored formats; the first has the three original fields at the offsets the
    // column layout computes, and the descriptor count comes from the blob's count.
    const std::vector<TableFormat>& formats = file.table.properties.formats;
    ASSERT_EQ(formats.size(), 2u);
    ASSERT_EQ(formats[0].descriptorCount(), 3u);
    ASSERT_EQ(formats[1].descriptorCount(), 4u);
    // The layout depends on the ODS version in force, which the EngineFile above holds while it
    // lives, so this table must be laid out after it is constructed.
    CTable layout;
    layout.properties.columns = columns;
    layout.LayoutColumns();
    for (size_t i = 0; i < 3; ++i) {
      // A descriptor counts from the start of the record, a column offset from behind the 4 bytes
      // of NULL flags. B is laid out at 52, since 4 + 52 = 56 is a multiple of 8, and its
      // descriptor says 56.
      EXPECT_EQ(formats[0].descriptors[i].offset, 4u + layout.properties.columns[i].offset) << i;
    }

    Rows rows = ReadRows(file.table);
    // Rows of the first format have no E: isql shows NULL.
    for (auto& row : rows) {
      if (row[3] == "<unreadable>" || row[3] == "<type>") row[3] = "<null>";
    }
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i], expected[i]) << "row " << i;

    // The 20,000-byte blobs lie on blob pages at 4096 and 8192 bytes a page.
    EXPECT_GT(file.db.scanCounts.blobPages, 0u);
  }
}

// The texts run from 4650 to 10500 bytes and have no long runs of one byte that compression could
// shorten. None fits a 4096-byte page, and the longest needs at least three pieces, so every row
// must be put together from fragments.
TEST(EngineFiles, LongRowsFollowTheirFragmentChains) {
  REQUIRE_ENGINE();
  const std::string path = fbtest::TempDir() + "/fragments.fdb";
  ASSERT_TRUE(fbtest::CreateDatabase(path, R"(
CREATE TABLE T (ID INTEGER, S VARCHAR(12000));
SET TERM ^;
EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN
  WHILE (i <= 40) DO BEGIN
    INSERT INTO T VALUES (:i, LPAD('', 4500 + :i * 150, 'abcdefghij' || :i));
    i = i + 1;
  END
END^
SET TERM ;^
)", 4096));
  const Rows expected = fbtest::Select(path, "SELECT ID, S FROM T ORDER BY ID");
  ASSERT_EQ(expected.size(), 40u);
  EngineFile file;
  ASSERT_TRUE(file.Open(path, {Column("ID", kRdbLong, 4, 0), Column("S", kRdbVarying, 12000, 1)}));
  const Rows rows = ReadRows(file.table);
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << "row " << i;
}

// LPAD('', 32000, 'a..z'), doubled 8 times: 8,192,000 bytes, more than one page of
// page numbers can list at 4096 bytes a page, so the blob has pointer pages.
std::string DoubledAlphabet() {
  std::string piece;
  while (piece.size() < 32000) piece += "abcdefghijklmnopqrstuvwxyz";
  // The loop stops at 32006 bytes, and the cut leaves the last alphabet ending at 't'. Each copy
  // therefore starts again at 'a', as in the blob the script doubles; an unbroken alphabet would
  // not match.
  piece.resize(32000);
  std::string text;
  for (int i = 0; i < 256; ++i) text += piece;
  return text;
}

// Stepping by 7 visits all 26 letters, and i / 26 shifts each following block by one: with seed 1,
// byte 0 is 'B' and byte 26 is 'C'. The pattern repeats only after 676 bytes, so misplaced pieces
// are likely to show. The seed keeps the three contents apart.
std::string StreamContent(size_t n, int seed) {
  std::string text(n, ' ');
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>('A' + (i * 7 + i / 26 + seed) % 26);
  return text;
}

// Rows 1 and 2 are made in SQL and are segmented; rows 10 to 12 go through the client library as
// streams. The sizes select the level: 1000 bytes stay in the record, 20000 need a few pages, and
// 6000000 need over 1464 pages, whose 4-byte numbers do not fit one 4096-byte page.
TEST(EngineFiles, BlobsOfBothLevelsSegmentedAndStream) {
  REQUIRE_ENGINE();
  const std::string path = fbtest::TempDir() + "/big_blobs.fdb";
  ASSERT_TRUE(fbtest::CreateDatabase(path, R"(
CREATE TABLE T (ID INTEGER, B BLOB SUB_TYPE BINARY);
SET TERM ^;
EXECUTE BLOCK AS
  DECLARE b BLOB SUB_TYPE BINARY;
  DECLARE i INTEGER = 0;
BEGIN
  b = LPAD('', 32000, 'abcdefghijklmnopqrstuvwxyz');
  WHILE (i < 8) DO BEGIN b = b || b; i = i + 1; END
  INSERT INTO T VALUES (1, :b);
  INSERT INTO T VALUES (2, LPAD('', 30000, 'segment'));
END^
SET TERM ;^
)", 4096));
  const std::vector<std::string> streams = {StreamContent(1000, 1), StreamContent(20000, 2),
                                            StreamContent(6000000, 3)};
  std::string error;
  for (size_t i = 0; i < streams.size(); ++i) {
    // The row's id is part of the statement text, so each stream needs a call of its own. Each
    // call commits and detaches before the file is read below.
    ASSERT_TRUE(odstest::InsertStreamBlobs(path, "INSERT INTO T (ID, B) VALUES (" + std::to_string(10 + i) + ", ?)",
                                           {streams[i]}, &error))
        << error;
  }

  EngineFile file;
  ASSERT_TRUE(file.Open(path, {Column("ID", kRdbLong, 4, 0), Column("B", kRdbBlob, 8, 1)}));
  std::map<int32_t, std::string> expected = {{1, DoubledAlphabet()}, {10, streams[0]}, {11, streams[1]},
                                             {12, streams[2]}};
  // The engine's own answer serves as the expected content of row 2, where the other rows are
  // compared with strings built here.
  expected[2] = fbtest::Select(path, "SELECT B FROM T WHERE ID = 2").at(0).at(0);
  const std::map<int32_t, std::pair<BlobKind, uint8_t>> storage = {
      {1, {BlobKind::kSegmentedOnPages, 2}}, {2, {BlobKind::kSegmentedOnPages, 1}},
      {10, {BlobKind::kStreamInRecord, 0}},  {11, {BlobKind::kStreamOnPages, 1}},
      {12, {BlobKind::kStreamOnPages, 2}}};
  size_t seen = 0;
  for (int r = file.table.MoveFirst(true); !file.table.AtEnd() && r >= 0; r = file.table.MoveNext(true)) {
    int32_t id = 0;
    uint8_t blobId[8];
    ASSERT_EQ(file.table.GetField(0, &id), kOk);
    ASSERT_EQ(file.table.GetField(1, blobId), kOk);
    const BlobData* blob = file.table.ReadBlob(blobId);
    ASSERT_NE(blob, nullptr) << id;
    EXPECT_TRUE(blob->complete()) << id;
    EXPECT_EQ(blob->kind(), storage.at(id).first) << id;
    EXPECT_EQ(blob->level(), storage.at(id).second) << id;
    // Comparing inside EXPECT_TRUE keeps megabytes of text out of the failure message; only the id
    // and size are printed.
    EXPECT_TRUE(std::string(blob->text(), blob->size()) == expected.at(id)) << id << ": " << blob->size();
    ++seen;
  }
  // The loop checks just the rows it meets, so the count is what reveals rows that were never
  // reached.
  EXPECT_EQ(seen, expected.size());
}

TEST(EngineFiles, DatabaseOfTwoFilesIsReadWhole) {
  REQUIRE_ENGINE();
  const std::string folder = fbtest::TempDir();
  const std::string primary = folder + "/two_1.fdb";
  const std::string second = folder + "/two_2.fdb";
  // CREATE DATABASE refuses to overwrite a file, so leftovers of an earlier run have to go first.
  std::filesystem::remove(primary);
  std::filesystem::remove(second);
  ASSERT_TRUE(fbtest::RunScript("", "CREATE DATABASE '" + primary + "' PAGE_SIZE 4096 LENGTH 400 PAGES FILE '" +
                                        second + "' STARTING AT PAGE 401;\n" + R"(
CREATE TABLE T (ID INTEGER, S VARCHAR(100));
SET TERM ^;
EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN
  WHILE (i < 5000) DO BEGIN INSERT INTO T VALUES (:i, LPAD(:i, 100, 'abcdefghijk')); i = i + 1; END
END^
SET TERM ;^
)"));
  const Rows expected = fbtest::Select(primary, "SELECT ID, S FROM T ORDER BY ID");
  ASSERT_EQ(expected.size(), 5000u);

  EngineFile file;
  ASSERT_TRUE(file.Open(primary, {Column("ID", kRdbLong, 4, 0), Column("S", kRdbVarying, 100, 1)}));
  ASSERT_EQ(file.db.fileCount(), 2);
  EXPECT_EQ(file.db.fileTable[1].firstPage, 401u);
  // Pages are numbered from 0 and the second file starts at 401, so the first holds pages 0 to
  // 400, which is 401 pages.
  EXPECT_EQ(file.db.fileTable[0].pageCount, 401u);
  const auto& blocks = file.table.properties.blocks;
  // Without a block of this table in the second file, the row comparison would say nothing about
  // reading across the two.
  EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(), [](const BlockEntry& b) { return b.pageNumber > 400; }));
  EXPECT_EQ(ReadRows(file.table), expected);
}

// Finds a data page of the table in an undamaged scan, overwrites it with zeros and scans again.
// Exactly one block must disappear, and with it fewer than 1000 of the 3000 rows.
TEST(EngineFiles, ZeroedDataPageLosesOnlyItsRows) {
  REQUIRE_ENGINE();
  const std::string path = fbtest::TempDir() + "/zeroed.fdb";
  ASSERT_TRUE(fbtest::CreateDatabase(path, R"(
CREATE TABLE T (ID INTEGER, B BLOB SUB_TYPE TEXT);
SET TERM ^;
EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN
  WHILE (i <= 3000) DO BEGIN INSERT INTO T VALUES (:i, 'blob of row ' || :i); i = i + 1; END
END^
SET TERM ;^
)", 4096));

  uint32_t victim = 0;
  size_t pagesBefore = 0;
  {
    EngineFile probe;
    ASSERT_TRUE(probe.Open(path, {Column("ID", kRdbLong, 4, 0), Column("B", kRdbBlob, 8, 1, 1)}));
    const auto& blocks = probe.table.properties.blocks;
    pagesBefore = blocks.size();
    ASSERT_GT(pagesBefore, 4u);
    // With more than 4 blocks the middle one is neither the first nor the last: of 5 it is index
    // 2. Rows on both sides of the gap are therefore tested.
    victim = blocks[blocks.size() / 2].pageNumber;
  }
  {
    // Opening for both reading and writing keeps the rest of the file, where writing alone would
    // truncate it. The block's end closes the stream, so the zeros are written before the next
    // Open.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(victim) * 4096);
    const std::vector<char> zero(4096, 0);
    f.write(zero.data(), static_cast<std::streamsize>(zero.size()));
  }
  EngineFile file;
  ASSERT_TRUE(file.Open(path, {Column("ID", kRdbLong, 4, 0), Column("B", kRdbBlob, 8, 1, 1)}));
  EXPECT_EQ(file.table.properties.blocks.size(), pagesBefore - 1);
  const Rows rows = ReadRows(file.table);
  EXPECT_LT(rows.size(), 3000u);
  EXPECT_GT(rows.size(), 2000u);
  // Every row left carries its own blob: later pages keep their record numbers.
  for (const auto& row : rows) ASSERT_EQ(row[1], "blob of row " + row[0]);
}

}  // namespace
