// Records of ODS 13.1 (Firebird 5): the run controls with 2- and 4-byte lengths,
// padding bytes, and records stored unpacked (flag 0x800), byte by byte as that
// version writes them; and the same bytes read by the rules of ODS 13.0.
#include <gtest/gtest.h>

#include "ods/decompress.h"
#include "ods_test_util.h"

namespace {

using odstest::Row;
using odstest::TableFile;
using pagebuild::Bytes;
using pagebuild::DataPage;

struct Case {
  const char* what;
  Bytes input;
  size_t capacity;
  Bytes expected;
  bool complete;
};

Bytes Repeat(size_t n, uint8_t byte) { return Bytes(n, byte); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(Ods13Compression, LongRunControlsAndPadding) {
  const Case cases[] = {
      {"-1: 2-byte run length", {0xFF, 0x2C, 0x01, 'x'}, 1000, Repeat(300, 'x'), true},
      {"-2: 4-byte run length", {0xFE, 0x70, 0x11, 0x01, 0x00, 'y'}, 70000, Repeat(70000, 'y'), true},
      {"the short runs stay", {0xFD, 'z', 0x80, 'w'}, 1000, Join({Repeat(3, 'z'), Repeat(128, 'w')}), true},
      {"padding between controls", {0x00, 0x01, 'a', 0x00, 0x00, 0xFF, 0x81, 0x00, 'b'}, 1000,
       Join({{'a'}, Repeat(129, 'b')}), true},
      {"-1 without its length", {0x01, 'a', 0xFF, 0x05}, 100, {'a'}, false},
      {"-2 without its byte", {0xFE, 0x03, 0x00, 0x00, 0x00}, 100, {}, false},
      {"a long run beyond the capacity", {0xFF, 0xFF, 0xFF, 'q'}, 1000, {}, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(c.capacity + 8, 0xEE);
    DecompressResult result;
    ASSERT_EQ(Decompress(c.input.data(), c.input.size(), out.data(), c.capacity,
                         ods::Compression::kLongRuns, &result),
              kOk)
        << c.what;
    EXPECT_EQ(result.complete, c.complete) << c.what;
    ASSERT_EQ(result.produced, c.expected.size()) << c.what;
    EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), out.begin())) << c.what;
    EXPECT_EQ(out[c.capacity], 0xEE) << c.what << ": wrote past the capacity";
  }
  // Read by the older rules, -1 and -2 are runs of one and two bytes.
  const Bytes input = {0xFF, 0x2C, 0xFE, 0x01};
  uint8_t out[8];
  DecompressResult result;
  ASSERT_EQ(Decompress(input.data(), input.size(), out, sizeof out, ods::Compression::kClassic, &result),
            kOk);
  EXPECT_EQ(Bytes(out, out + result.produced), (Bytes{0x2C, 0x01, 0x01}));
}

// Sets the run's version to 13.minor for one test.
class Minor {
 public:
  explicit Minor(uint16_t minor) : saved_(OdsMinor) { OdsMinor = minor; }
  ~Minor() { OdsMinor = saved_; }

 private:
  uint16_t saved_;
};

// A row of TableFile's table (ID 7, NAME 'abc') as ODS 13.1 compresses it: a 2-byte
// length run of the null flags, padding, literals, a 4-byte length run of the rest.
const Bytes kPackedRow = {0xFF, 0x04, 0x00, 0x00, 0x00, 0x07, 0x07, 0x00, 0x00, 0x00, 0x03,
                          0x00, 'a',  0x02, 'b',  'c',  0xFE, 0x11, 0x00, 0x00, 0x00, 0x00};

Bytes Unpacked(const Bytes& header, const Bytes& data, uint16_t flags) {
  Bytes record = header;
  pagebuild::Put16(record, 10, flags);
  record.insert(record.end(), data.begin(), data.end());
  return record;
}

TEST(Ods13Records, LongRunsAndUnpackedRecordsOfMinorOne) {
  TableFile file;
  OdsMajor = 13;  // restored by the file's version guard
  const Minor minor(1);
  file.image.Header(0x80, 13);
  DataPage page(4096, 128, 0);
  page.Add(Unpacked(pagebuild::RecordHeader(13, 0, 1, 2), kPackedRow, 0));
  page.Add(Unpacked(pagebuild::RecordHeader(13, 0, 1, 2), Row(8, "stored as is"), 0x0800));
  // Fragmented records: each fragment says for itself whether it is packed, as the
  // engine writes them (an unpacked head before a packed tail, a packed head before an
  // unpacked middle fragment and a packed last one).
  const Bytes whole = Row(9, "three parts mixed");
  const Bytes first(whole.begin(), whole.begin() + 12), middle(whole.begin() + 12, whole.begin() + 20),
      rest(whole.begin() + 20, whole.end());
  Bytes head = pagebuild::ChainedRecord(first, 1, 3);
  pagebuild::Put16(head, 10, 0x0808);
  page.Add(head);
  page.Add(pagebuild::ChainedRecord(pagebuild::Compress(middle), 1, 4, 0x0C, 1, 0));
  Bytes last = pagebuild::LastFragment(rest);
  pagebuild::Put16(last, 10, 0x0804);
  page.Add(last);
  const Bytes other = Row(10, "packed head");
  const Bytes otherHead(other.begin(), other.begin() + 10), otherMiddle(other.begin() + 10, other.begin() + 16),
      otherRest(other.begin() + 16, other.end());
  page.Add(pagebuild::ChainedRecord(pagebuild::Compress(otherHead), 1, 6));
  Bytes rawMiddle = pagebuild::ChainedRecord(otherMiddle, 1, 7, 0x0C, 1, 0);
  pagebuild::Put16(rawMiddle, 10, 0x080C);
  page.Add(rawMiddle);
  page.Add(pagebuild::LastFragment(pagebuild::Compress(otherRest)));
  file.image.Put(1, page.bytes);
  ASSERT_TRUE(file.Open("ods13_1"));
  std::vector<std::string> names;
  for (int r = file.table.MoveFirst(true); !file.table.AtEnd(); r = file.table.MoveNext(true)) {
    ASSERT_GE(r, 0);
    EXPECT_TRUE(file.table.RecordComplete());
    names.push_back(file.Name());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"abc", "stored as is", "three parts mixed",
                                              "packed head"}));
  EXPECT_EQ(file.Ids(), (std::vector<int32_t>{7, 8, 9, 10}));
}

TEST(Ods13Records, MinorZeroKeepsTheOlderRules) {
  TableFile file;
  OdsMajor = 13;  // restored by the file's version guard
  const Minor minor(0);
  file.image.Header(0x80, 13);
  DataPage page(4096, 128, 0);
  page.Add(pagebuild::PlainRecord(Row(1, "classic")));
  // Flag 0x800 means nothing before minor 1: the data is decompressed as usual.
  Bytes flagged = pagebuild::PlainRecord(Row(2, "flag ignored"));
  pagebuild::Put16(flagged, 10, 0x0800);
  page.Add(flagged);
  file.image.Put(1, page.bytes);
  ASSERT_TRUE(file.Open("ods13_0"));
  EXPECT_EQ(file.Ids(), (std::vector<int32_t>{1, 2}));
}

}  // namespace
