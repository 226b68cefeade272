// Reading blobs: finding the blob record, data inside the record, page lists of one and
// two levels, segments across pages, and damage in any of them.
#include <gtest/gtest.h>

#include "ods_test_util.h"

namespace {

using odstest::TableFile;
using pagebuild::Bytes;
using pagebuild::DataPage;
using pagebuild::FromText;

std::string Content(const BlobData* blob) {
  return blob == nullptr ? std::string("<none>") : std::string(blob->text(), blob->size());
}

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13 + i / 251);
  return b;
}

TEST(Blobs, InsideTheRecord) {
  TableFile file;
  DataPage page(4096, 128, 0);
  page.Add(pagebuild::SegmentedBlobRecord({FromText("ab"), FromText("cde")}));
  page.Add(pagebuild::SegmentedBlobRecord({FromText("x"), Bytes(), FromText("yz")}));
  page.Add(pagebuild::StreamBlobRecord(FromText("stream data")));
  page.Add(pagebuild::StreamBlobRecord(Bytes()));
  file.image.Put(1, page.bytes);
  ASSERT_TRUE(file.Open("blob_inline"));

  const BlobData* blob = file.table.ReadBlobRecord(0);
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(Content(blob), "abcde");
  EXPECT_EQ(blob->data()[5], 0);
  EXPECT_EQ(blob->kind(), BlobKind::kSegmentedInRecord);
  EXPECT_EQ(Content(file.table.ReadBlobRecord(1)), "xyz");  // an empty segment in between
  blob = file.table.ReadBlobRecord(2);
  EXPECT_EQ(Content(blob), "stream data");
  EXPECT_EQ(blob->kind(), BlobKind::kStreamInRecord);
  blob = file.table.ReadBlobRecord(3);
  ASSERT_NE(blob, nullptr);  // an empty blob is a value, not a failure
  EXPECT_EQ(blob->size(), 0u);
  EXPECT_EQ(file.table.ReadBlobRecord(4), nullptr);  // no such slot
}

// Record numbers are page sequence x records per page + slot: a blob record on the
// page of sequence 2 is found even when the page of sequence 1 is missing.
TEST(Blobs, BlobRecordIsFoundByItsPageSequence) {
  TableFile file;
  DataPage zero(4096, 128, 0);
  zero.Add(pagebuild::PlainRecord(odstest::Row(1, "a")));
  DataPage two(4096, 128, 2);
  for (int i = 0; i < 5; ++i) two.Add(pagebuild::PlainRecord(odstest::Row(10 + i, "r")));
  two.Add(pagebuild::SegmentedBlobRecord({FromText("found")}));
  file.image.Put(1, zero.bytes);
  file.image.Put(2, two.bytes);
  ASSERT_TRUE(file.Open("blob_sequence"));
  const uint32_t number = CDatabasePages::RecordsPerPage(4096) * 2 + 5;
  EXPECT_EQ(Content(file.table.ReadBlob(128, number)), "found");
  Bytes id(8, 0);
  pagebuild::Put32(id, 0, 128);
  pagebuild::Put32(id, 4, number);
  EXPECT_EQ(Content(file.table.ReadBlob(id.data())), "found");
  EXPECT_EQ(file.table.ReadBlob(128, CDatabasePages::RecordsPerPage(4096) + 5), nullptr);
  EXPECT_EQ(file.table.ReadBlob(128, 300), nullptr);  // slot beyond the page's limit
  // Reading a blob does not move the cursor.
  ASSERT_EQ(file.table.MoveFirst(true), kOk);
  EXPECT_EQ(Content(file.table.ReadBlob(128, number)), "found");
  EXPECT_EQ(file.Name(), "a");
  ASSERT_EQ(file.table.MoveNext(true), kOk);
  EXPECT_EQ(file.table.CurrentRecordNumber(), number - 5);
}

// The rows of one page name blobs on another: that page is read once for all of them,
// and again only after a page of other blobs was read.
TEST(Blobs, APageOfManyBlobsIsReadOnce) {
  TableFile file;
  DataPage rows(4096, 128, 0);
  rows.Add(pagebuild::PlainRecord(odstest::Row(1, "a")));
  DataPage first(4096, 128, 1), second(4096, 128, 2);
  for (int i = 0; i < 20; ++i) first.Add(pagebuild::SegmentedBlobRecord({FromText("one" + std::to_string(i))}));
  second.Add(pagebuild::SegmentedBlobRecord({FromText("two")}));
  file.image.Put(1, rows.bytes);
  file.image.Put(2, first.bytes);
  file.image.Put(3, second.bytes);
  ASSERT_TRUE(file.Open("blob_page_once"));
  ASSERT_EQ(file.table.MoveFirst(true), kOk);
  const uint32_t perPage = CDatabasePages::RecordsPerPage(4096);
  const uint64_t before = file.db.pagesDelivered;
  for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(Content(file.table.ReadBlob(128, perPage + i)), "one" + std::to_string(i));
  EXPECT_EQ(file.db.pagesDelivered - before, 1u);
  EXPECT_EQ(Content(file.table.ReadBlob(128, 2 * perPage)), "two");
  EXPECT_EQ(Content(file.table.ReadBlob(128, perPage + 3)), "one3");
  EXPECT_EQ(file.db.pagesDelivered - before, 3u);
  EXPECT_EQ(file.Name(), "a");  // the row is still the current one
}

class PagedBlobs : public ::testing::Test {
 protected:
  static constexpr uint32_t kPage = 1024;
  static constexpr uint32_t kData = kPage - 28;  // bytes a blob page holds

  // Puts the blob record on data page 1 (relation 128, sequence 0).
  void PutRecord(const Bytes& record) {
    DataPage page(kPage, 128, 0);
    page.Add(record);
    file.image.Put(1, page.bytes);
  }
  // Stream data spread over blob pages first..first+n-1 with lead page `first`.
  std::vector<uint32_t> PutStreamPages(const Bytes& data, uint32_t first) {
    std::vector<uint32_t> pages;
    for (size_t at = 0, i = 0; at < data.size(); at += kData, ++i) {
      const size_t n = std::min<size_t>(kData, data.size() - at);
      file.image.Put(first + static_cast<uint32_t>(i),
                     pagebuild::BlobPage(kPage, first, static_cast<uint32_t>(i),
                                         Bytes(data.begin() + at, data.begin() + at + n)));
      pages.push_back(first + static_cast<uint32_t>(i));
    }
    return pages;
  }
  TableFile file{kPage};
};

TEST_F(PagedBlobs, OneLevelSegmentsRunAcrossPages) {
  // Segments of 1000 and 500 bytes as 2 + 1000 + 2 + 500 = 1504 bytes on pages of
  // 700, 700 and 104 bytes: the first segment spans pages 1-2, the second pages 2-3.
  const Bytes a = Pattern(1000, 1), b = Pattern(500, 2);
  const Bytes stream = pagebuild::SegmentStream({a, b});
  const size_t cuts[] = {0, 700, 1400, 1504};
  for (uint32_t i = 0; i < 3; ++i) {
    file.image.Put(10 + i, pagebuild::BlobPage(kPage, 10, i, Bytes(stream.begin() + cuts[i], stream.begin() + cuts[i + 1])));
  }
  PutRecord(pagebuild::PagedBlobRecord(10, 2, 1500, 1, {10, 11, 12}, false, 2));
  ASSERT_TRUE(file.Open("blob_level1"));
  const BlobData* blob = file.table.ReadBlobRecord(0);
  ASSERT_NE(blob, nullptr);
  Bytes expected = a;
  expected.insert(expected.end(), b.begin(), b.end());
  EXPECT_EQ(Bytes(blob->data(), blob->data() + blob->size()), expected);
  EXPECT_TRUE(blob->complete());
  EXPECT_EQ(blob->level(), 1);
}

TEST_F(PagedBlobs, TwoLevelStreamThroughPointerPages) {
  const Bytes data = Pattern(5 * kData + 100, 3);
  const std::vector<uint32_t> pages = PutStreamPages(data, 20);  // 6 pages: 20..25
  Bytes first, second;
  for (size_t i = 0; i < 4; ++i) pagebuild::Append32(first, pages[i]);
  for (size_t i = 4; i < 6; ++i) pagebuild::Append32(second, pages[i]);
  file.image.Put(40, pagebuild::BlobPage(kPage, 20, 0, first, true));
  file.image.Put(41, pagebuild::BlobPage(kPage, 20, 0, second, true));
  PutRecord(pagebuild::PagedBlobRecord(20, 5, static_cast<uint32_t>(data.size()), 2, {40, 41}, true));
  ASSERT_TRUE(file.Open("blob_level2"));
  const BlobData* blob = file.table.ReadBlobRecord(0);
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->kind(), BlobKind::kStreamOnPages);
  EXPECT_EQ(Bytes(blob->data(), blob->data() + blob->size()), data);
  EXPECT_TRUE(blob->complete());
}

TEST_F(PagedBlobs, LostPagesKeepTheirPlaceAndLoopsEnd) {
  const Bytes data = Pattern(3 * kData, 4);
  PutStreamPages(data, 30);
  file.image.Put(31, Bytes(kPage, 0));  // the middle page is zeroed
  PutRecord(pagebuild::PagedBlobRecord(30, 2, static_cast<uint32_t>(data.size()), 1, {30, 31, 32}, true));
  ASSERT_TRUE(file.Open("blob_lost_page"));
  const BlobData* blob = file.table.ReadBlobRecord(0);
  ASSERT_NE(blob, nullptr);
  EXPECT_FALSE(blob->complete());
  ASSERT_EQ(blob->size(), data.size());
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + kData, blob->data()));
  EXPECT_EQ(blob->data()[kData + 5], 0);
  EXPECT_TRUE(std::equal(data.begin() + 2 * kData, data.end(), blob->data() + 2 * kData));

  // A list that names one page twice: the repeat does not belong there.
  TableFile repeated{kPage};
  const Bytes segments = pagebuild::SegmentStream({Pattern(900, 5), Pattern(900, 6)});
  repeated.image.Put(50, pagebuild::BlobPage(kPage, 50, 0, Bytes(segments.begin(), segments.begin() + kData)));
  DataPage page(kPage, 128, 0);
  page.Add(pagebuild::PagedBlobRecord(50, 1, 1800, 1, {50, 50}, false, 2));
  repeated.image.Put(1, page.bytes);
  ASSERT_TRUE(repeated.Open("blob_repeat"));
  blob = repeated.table.ReadBlobRecord(0);
  ASSERT_NE(blob, nullptr);
  EXPECT_FALSE(blob->complete());
  EXPECT_EQ(blob->size(), 1800u);
}

// A segmented blob on one page: the page holds its bytes and a length word for each
// of its segments (974 bytes on the page for 970 of data in two segments).
TEST_F(PagedBlobs, OnePageHoldsTheLengthWordOfEverySegment) {
  const Bytes a = Pattern(512, 4), b = Pattern(458, 5);
  file.image.Put(10, pagebuild::BlobPage(kPage, 10, 0, pagebuild::SegmentStream({a, b})));
  PutRecord(pagebuild::PagedBlobRecord(10, 0, 970, 1, {10}, false, 2));
  ASSERT_TRUE(file.Open("blob_one_page_segments"));
  const BlobData* blob = file.table.ReadBlobRecord(0);
  ASSERT_NE(blob, nullptr);
  Bytes expected = a;
  expected.insert(expected.end(), b.begin(), b.end());
  EXPECT_EQ(Bytes(blob->data(), blob->data() + blob->size()), expected);
  EXPECT_TRUE(blob->complete());
}

TEST_F(PagedBlobs, AbsurdLengthsAreRefused) {
  file.image.Put(10, pagebuild::BlobPage(kPage, 10, 0, Pattern(600, 7)));
  DataPage page(kPage, 128, 0);
  page.Add(pagebuild::PagedBlobRecord(10, 0, 500, 1, {10}, true));          // page holds 600 > 500 + 2
  page.Add(pagebuild::PagedBlobRecord(10, 0, 5000, 1, {10}, true));         // more than one page holds
  page.Add(pagebuild::PagedBlobRecord(10, 0xFFFFFF, 100, 1, {10}, true));   // more pages than the file
  file.image.Put(1, page.bytes);
  ASSERT_TRUE(file.Open("blob_absurd"));
  EXPECT_EQ(file.table.ReadBlobRecord(0), nullptr);
  EXPECT_EQ(file.table.ReadBlobRecord(1), nullptr);
  EXPECT_EQ(file.table.ReadBlobRecord(2), nullptr);
}

}  // namespace
