// The message layout and request text of rows sent through a store request: what the
// engine reads them by (each value aligned to its type, then its 16-bit null flag), and
// the rows it cannot take, which then go by statements.
#include "rebuild/store_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using rebuild::Binding;

Binding Of(int16_t type, int16_t scale = 0, int16_t charSet = 0, uint32_t size = 0) {
  Binding b;
  b.type = type;
  b.scale = scale;
  b.charSet = charSet;
  b.size = size;
  return b;
}

TEST(StoreLayout, ValuesAlignToTheirTypesAndEachHasANullFlag) {
  // text(5) varying, int64 scale -2, boolean, timestamp, double, blob id
  const std::vector<Binding> types = {Of(rebuild::api::kSqlText, 0, 0), Of(rebuild::api::kSqlInt64, -2),
                                      Of(rebuild::api::kSqlBoolean),   Of(rebuild::api::kSqlTimestamp),
                                      Of(rebuild::api::kSqlDouble),    Of(rebuild::api::kSqlBlob)};
  const std::vector<uint32_t> rooms = {5, 0, 0, 0, 0, 0};
  rebuild::StoreLayout layout;
  ASSERT_TRUE(rebuild::LayOutStore("T", {"A", "B", "C", "D", "E", "F"}, types, rooms, &layout));
  // A: 0..7 (2 + 5), flag at 8; B: 16..23, flag 24; C: 26, flag 28; D: 32..39, flag 40;
  // E: 48..55, flag 56; F: 60..67, flag 68.
  EXPECT_EQ(layout.offsets, (std::vector<unsigned>{0, 16, 26, 32, 48, 60}));
  EXPECT_EQ(layout.nullOffsets, (std::vector<unsigned>{8, 24, 28, 40, 56, 68}));
  EXPECT_EQ(layout.length, 70u);

  rebuild::StoreLayout two;
  ASSERT_TRUE(rebuild::LayOutStore("T 1", {"ID", "x\"y"}, {Of(rebuild::api::kSqlInt64), Of(rebuild::api::kSqlText, 0, 1)},
                                   {0, 3}, &two));
  static const char kExpected[] =
      "\x05\x02\x04\x00\x04\x00"           // version 5, begin, message 0 of 4 items
      "\x10\x00\x07\x00"                   // int64 scale 0, its null flag
      "\x26\x01\x00\x03\x00\x07\x00"       // varying of character set 1, 3 bytes, its flag
      "\x09\x0c\x00\x0f\x4a\x03T 1\x00\x02"  // loop, receive 0, store into "T 1" as context 0
      "\x01\x29\x00\x00\x00\x01\x00\x17\x00\x02ID"
      "\x01\x29\x00\x02\x00\x03\x00\x17\x00\x03x\"y"
      "\xff\xff\x4c";
  EXPECT_EQ(two.blr, std::string(kExpected, sizeof kExpected - 1));
}

TEST(StoreLayout, SeveralRowsPerMessageLieAsSingleRowsEachWithAContextOfItsOwn) {
  const std::vector<Binding> types = {Of(rebuild::api::kSqlInt64), Of(rebuild::api::kSqlText, 0, 1)};
  rebuild::StoreLayout one, two;
  ASSERT_TRUE(rebuild::LayOutStore("T", {"ID", "V"}, types, {0, 3}, &one));
  ASSERT_TRUE(rebuild::LayOutStore("T", {"ID", "V"}, types, {0, 3}, &two, 2));
  // A row: ID 0..7, flag 8; V 10..14, flag 16; 18 bytes, at steps of 24: text of 6 bytes
  // fills each gap, so a row of the pair lies as a message of one row.
  EXPECT_EQ(two.offsets, one.offsets);
  EXPECT_EQ(two.nullOffsets, one.nullOffsets);
  EXPECT_EQ(one.length, 18u);
  EXPECT_EQ(two.length, 48u);
  static const char kExpected[] =
      "\x05\x02\x04\x00\x0a\x00"                                      // message 0 of 10 items
      "\x10\x00\x07\x00\x26\x01\x00\x03\x00\x07\x00\x0e\x06\x00"  // a row, its gap
      "\x10\x00\x07\x00\x26\x01\x00\x03\x00\x07\x00\x0e\x06\x00"
      "\x09\x0c\x00\x02"                                              // loop, receive 0, begin
      "\x0f\x4a\x01T\x00\x02"                                          // store as context 0
      "\x01\x29\x00\x00\x00\x01\x00\x17\x00\x02ID"
      "\x01\x29\x00\x02\x00\x03\x00\x17\x00\x01V\xff"
      "\x0f\x4a\x01T\x01\x02"                                          // store as context 1
      "\x01\x29\x00\x05\x00\x06\x00\x17\x01\x02ID"
      "\x01\x29\x00\x07\x00\x08\x00\x17\x01\x01V\xff"
      "\xff\xff\x4c";
  EXPECT_EQ(two.blr, std::string(kExpected, sizeof kExpected - 1));
  // Rows that do not fit one message together: 2 x 20,000 bytes.
  EXPECT_FALSE(rebuild::LayOutStore("T", {"V"}, {Of(rebuild::api::kSqlText)}, {20000}, &two, 2));
  EXPECT_TRUE(rebuild::LayOutStore("T", {"V"}, {Of(rebuild::api::kSqlText)}, {20000}, &one));
}

TEST(StoreLayout, RowsTheRequestCannotCarryAreRefused) {
  rebuild::StoreLayout layout;
  // A zoned time (only engines with batches have it).
  EXPECT_FALSE(rebuild::LayOutStore("T", {"A"}, {Of(rebuild::api::kSqlTimestampTz)}, {0}, &layout));
  // A name longer than the request's one-byte length.
  EXPECT_FALSE(rebuild::LayOutStore("T", {std::string(256, 'N')}, {Of(rebuild::api::kSqlInt64)}, {0}, &layout));
  EXPECT_FALSE(rebuild::LayOutStore("", {"A"}, {Of(rebuild::api::kSqlInt64)}, {0}, &layout));
  // A message beyond 32,767 bytes: ten texts of 4,000 bytes.
  const std::vector<std::string> names = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
  EXPECT_FALSE(rebuild::LayOutStore("T", names, std::vector<Binding>(10, Of(rebuild::api::kSqlText)),
                                    std::vector<uint32_t>(10, 4000), &layout));
  EXPECT_TRUE(rebuild::LayOutStore("T", names, std::vector<Binding>(10, Of(rebuild::api::kSqlText)),
                                   std::vector<uint32_t>(10, 3000), &layout));
}

}  // namespace
