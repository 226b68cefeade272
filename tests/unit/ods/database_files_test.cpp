// Opening database files, the page size, the numbering of continuation files and
// reading pages at any position.
#include <gtest/gtest.h>

#include <filesystem>

#include "ods_test_util.h"
#include "platform/file.h"
#include "run/file_settings.h"

namespace {

using odstest::OdsVersion;
using pagebuild::Bytes;
using pagebuild::DataPage;
using pagebuild::FromText;
using pagebuild::Image;

TEST(DatabaseFiles, PageSizeIsAnyNonZeroMultipleOf1024) {
  OdsVersion version(12, 0x80);
  const std::string folder = pagebuild::TestFolder("page_size");
  const struct {
    uint32_t size;
    bool valid;
  } cases[] = {{4096, true}, {3072, true}, {32768, true}, {0, false}, {1000, false}, {1536, false}};
  for (const auto& c : cases) {
    Bytes header = pagebuild::HeaderPage(4096, 0x80, 12);
    pagebuild::Put16(header, 16, static_cast<uint16_t>(c.size));
    Image image(4096);
    image.Put(0, header);
    const std::string path = folder + "/db" + std::to_string(c.size) + ".fdb";
    ASSERT_TRUE(image.Write(path));
    CDatabasePages db;
    ASSERT_EQ(db.OpenFiles(odstest::Path16(path)), kOk);
    EXPECT_EQ(db.CheckPageSize(), c.valid ? kOk : kBadArgument) << c.size;
    if (c.valid) {
      EXPECT_EQ(db.pageSize, c.size);
    }
  }
}

TEST(DatabaseFiles, RecordsPerPageIsTheEngineCount) {
  EXPECT_EQ(CDatabasePages::RecordsPerPage(1024), 58u);
  EXPECT_EQ(CDatabasePages::RecordsPerPage(2048), 118u);
  EXPECT_EQ(CDatabasePages::RecordsPerPage(4096), 239u);
  EXPECT_EQ(CDatabasePages::RecordsPerPage(8192), 480u);
  EXPECT_EQ(CDatabasePages::RecordsPerPage(16384), 962u);
  EXPECT_EQ(CDatabasePages::RecordsPerPage(32768), 1925u);
  EXPECT_EQ(CDatabasePages::RecordsPerPage(1000), 0xFFFFFFFFu);
}

TEST(DatabaseFiles, MissingPrimaryFileIsAReadFailure) {
  CDatabasePages db;
  EXPECT_EQ(db.OpenFiles(odstest::Path16(pagebuild::TestFolder("missing") + "/none.fdb")), kReadFailed);
  EXPECT_EQ(db.fileCount(), 0);
}

TEST(DatabaseFiles, ReadPagesZeroFillsPastTheEndAndBoundsOnceTheMapIsReady) {
  OdsVersion version(12, 0x80);
  const std::string path = pagebuild::TestFolder("read_pages") + "/db.fdb";
  Image image(1024);
  image.Header();
  image.Put(9, Bytes(1024, 0x5A));
  ASSERT_TRUE(image.Write(path));  // 10 pages
  CDatabasePages db;
  ASSERT_EQ(odstest::OpenAndScan(db, path), kOk);

  std::vector<uint8_t> buffer(2048, 0xEE);
  uint32_t pages = 99;
  // Page 9 and the page after the end: one page arrives, the rest reads as zero.
  EXPECT_EQ(db.ReadPages(buffer.data(), 9, 2, &pages), kOk);
  EXPECT_EQ(pages, 1u);
  EXPECT_EQ(buffer[0], 0x5A);
  EXPECT_EQ(buffer[1024], 0);
  EXPECT_EQ(buffer[2047], 0);
  EXPECT_EQ(db.ReadPages(buffer.data(), 1000, 1, &pages), kOk);
  EXPECT_EQ(pages, 0u);

  db.fileMapReady = true;
  EXPECT_EQ(db.fileTable[0].pageCount, 10u);
  EXPECT_EQ(db.ReadPages(buffer.data(), 9, 1, &pages), kOk);
  EXPECT_EQ(db.ReadPages(buffer.data(), 10, 1, &pages), kOutsideFiles);
}

// Two files chained by the primary header's kind 2 and 3 entries: the continuation
// file's physical page k >= 1 is database page (last page of the primary) + k.
TEST(DatabaseFiles, ContinuationFileIsNumberedFromThePrimaryHeader) {
  OdsVersion version(12, 0x80);
  const std::string folder = pagebuild::TestFolder("chain");
  const std::string second = folder + "/second.fdb";
  Bytes last;
  pagebuild::Append32(last, 7);
  Image primary(1024);
  primary.Header(0x80, 12, {{2, FromText(second)}, {3, last}});
  for (uint32_t p = 1; p <= 7; ++p) primary.Put(p, DataPage(1024, 128, p - 1).bytes);
  ASSERT_TRUE(primary.Write(folder + "/primary.fdb"));
  Image continuation(1024);
  continuation.ContinuationHeader();
  for (uint32_t k = 1; k <= 3; ++k) continuation.Put(k, DataPage(1024, 128, 6 + k).bytes);
  ASSERT_TRUE(continuation.Write(second));

  CDatabasePages db;
  ASSERT_EQ(odstest::OpenAndScan(db, folder + "/primary.fdb"), kOk);
  ASSERT_EQ(db.fileCount(), 2);
  EXPECT_EQ(db.fileTable[1].firstPage, 8u);
  EXPECT_EQ(db.fileTable[0].pageCount, 8u);
  EXPECT_EQ(db.fileTable[1].pageCount, 3u);
  const std::vector<PageRef>& pages = db.dataPageMap[128];
  ASSERT_EQ(pages.size(), 10u);
  EXPECT_EQ(pages[7].pageNumber, 8u);  // sequence 7: physical page 1 of the second file
  EXPECT_EQ(pages[9].pageNumber, 10u);

  std::vector<uint8_t> buffer(1024 * 3);
  uint32_t read = 0;
  // A run that crosses from the primary into the continuation file.
  ASSERT_EQ(db.ReadPages(buffer.data(), 7, 3, &read), kOk);
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(buffer[16], 6);          // sequence of page 7 (primary)
  EXPECT_EQ(buffer[1024 + 16], 7);   // page 8: first of the second file
  EXPECT_EQ(buffer[2048 + 16], 8);
}

TEST(DatabaseFiles, ChainWithoutLastPageUsesTheStoredPageNumbers) {
  OdsVersion version(12, 0x80);
  const std::string folder = pagebuild::TestFolder("chain_numbers");
  Image primary(1024);
  // The name is stored with another folder: the file is found beside the primary.
  primary.Header(0x80, 12, {{2, FromText("/elsewhere/second.fdb")}});
  primary.Put(3, DataPage(1024, 128, 0).bytes);
  ASSERT_TRUE(primary.Write(folder + "/primary.fdb"));
  Image continuation(1024);
  continuation.ContinuationHeader();
  continuation.Put(1, DataPage(1024, 128, 1).bytes);
  continuation.NumberPages(20, 1);
  ASSERT_TRUE(continuation.Write(folder + "/second.fdb"));

  CDatabasePages db;
  ASSERT_EQ(odstest::OpenAndScan(db, folder + "/primary.fdb"), kOk);
  ASSERT_EQ(db.fileCount(), 2);
  EXPECT_EQ(db.fileTable[1].firstPage, 20u);
  EXPECT_EQ(db.dataPageMap[128][1].pageNumber, 20u);
}

TEST(DatabaseFiles, ChainThatNamesAFileAgainEnds) {
  OdsVersion version(12, 0x80);
  const std::string folder = pagebuild::TestFolder("chain_loop");
  const std::string a = folder + "/a.fdb";
  const std::string b = folder + "/b.fdb";
  Image first(1024);
  first.Header(0x80, 12, {{2, FromText(b)}});
  ASSERT_TRUE(first.Write(a));
  Image second(1024);
  second.ContinuationHeader(1, {{2, FromText(a)}});
  ASSERT_TRUE(second.Write(b));
  CDatabasePages db;
  ASSERT_EQ(db.OpenFiles(odstest::Path16(a)), kOk);
  EXPECT_EQ(db.fileCount(), 2);
}

// A name stored in the header is outside input: a file elsewhere is read only when the
// user names it, and only a continuation header of this database is taken.
TEST(DatabaseFiles, OnlyContinuationFilesOfTheFolderOrNamedByTheUserAreFollowed) {
  OdsVersion version(12, 0x80);
  const std::string folder = pagebuild::TestFolder("chain_rules");
  const std::string elsewhere = pagebuild::TestFolder("chain_rules_elsewhere");
  std::filesystem::create_directories(folder + "/sub");
  const auto write = [](const std::string& path, uint16_t sequence, uint32_t pageSize) {
    Image image(pageSize);
    image.ContinuationHeader(sequence);
    image.Put(1, DataPage(pageSize, 200, 0).bytes);
    return image.Write(path);
  };
  ASSERT_TRUE(write(elsewhere + "/other.fdb", 1, 1024));
  ASSERT_TRUE(write(folder + "/primary0.fdb", 0, 1024));   // sequence 0: a primary file
  ASSERT_TRUE(write(folder + "/small.fdb", 1, 2048));      // another page size
  ASSERT_TRUE(write(folder + "/sub/deeper.fdb", 1, 1024));  // not the primary's folder
  ASSERT_TRUE(write(folder + "/good.fdb", 1, 1024));
  const struct {
    std::string stored;
    std::vector<std::string> named;
    int files;
  } cases[] = {
      {elsewhere + "/other.fdb", {}, 1},
      {elsewhere + "/other.fdb", {elsewhere + "/other.fdb"}, 2},
      {"/nowhere/other.fdb", {elsewhere + "/other.fdb"}, 2},  // by its file name
      {folder + "/primary0.fdb", {}, 1},
      {folder + "/small.fdb", {}, 1},
      {folder + "/sub/deeper.fdb", {}, 1},
      {"sub/../good.fdb", {}, 2},
      {"/elsewhere/good.fdb", {}, 2},  // the name beside the primary
  };
  for (const auto& c : cases) {
    Image primary(1024);
    primary.Header(0x80, 12, {{2, FromText(c.stored)}});
    ASSERT_TRUE(primary.Write(folder + "/db.fdb"));
    run::UserContinuationFiles.clear();
    for (const std::string& named : c.named) run::UserContinuationFiles.push_back(odstest::Path16(named));
    CDatabasePages db;
    ASSERT_EQ(db.OpenFiles(odstest::Path16(folder + "/db.fdb")), kOk);
    EXPECT_EQ(db.fileCount(), c.files) << c.stored;
  }
  run::UserContinuationFiles.clear();
}

// Positions beyond 4 GiB: a sparse file whose data page lies past 2^32 bytes.
TEST(DatabaseFiles, PagesBeyondFourGigabytesAreScannedAndRead) {
  OdsVersion version(12, 0x80);
  const std::string path = pagebuild::TestFolder("large") + "/large.fdb";
  const uint32_t pageSize = 4096;
  const uint32_t far = (5u << 30) / pageSize + 3;  // about 5 GiB into the file
  {
    Image image(pageSize);
    image.Header();
    ASSERT_TRUE(image.Write(path));
    platform::File file;
    ASSERT_TRUE(file.Open(odstest::Path16(path), platform::Access::kReadWrite,
                          platform::Disposition::kOpenExisting));
    DataPage page(pageSize, 200, 0);
    page.Add(pagebuild::PlainRecord(pagebuild::FromText("far away row")));
    if (!file.WriteAt(static_cast<uint64_t>(far) * pageSize, page.bytes.data(), page.bytes.size())) {
      GTEST_SKIP() << "the file system cannot hold a sparse 5 GiB file";
    }
  }
  CDatabasePages db;
  ASSERT_EQ(odstest::OpenAndScan(db, path), kOk);
  ASSERT_EQ(db.dataPageMap.count(200), 1u);
  EXPECT_EQ(db.dataPageMap[200][0].pageNumber, far);
  std::vector<uint8_t> buffer(pageSize);
  uint32_t read = 0;
  ASSERT_EQ(db.ReadPages(buffer.data(), far, 1, &read), kOk);
  EXPECT_EQ(read, 1u);
  EXPECT_EQ(buffer[20], 200);
  db.CloseFiles();
  std::filesystem::remove(path);
}

}  // namespace
