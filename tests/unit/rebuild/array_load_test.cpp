// The slice qyv-rebuild hands the client's array calls for an array's stored bytes (taken
// from databases the engines made), and the names it looks the column up by.
#include "rebuild/array_load.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/page_builder.h"

namespace {

using rebuild::ArraySlice;
using rebuild::api::ArrayDesc;

std::vector<uint8_t> Hex(const char* hex) { return pagebuild::FromHex(hex); }

// Firebird 3, VARCHAR(5)[-1:1, 2:3]: 'nopqr', '', 'p', 'qr', 'rst', 'stuv'.
const char kVarchar[] =
    "0102010007004000060000002a00000003000700000000000000000002000000ffffffff01000000a2e87138607f0000"
    "cb6c2f6b01000000020000000300000005006e6f70717200000000000000010070000000000200717200000003007273"
    "74000004007374757672";
// Firebird 3, INTEGER[3] of which only element 2 (-2006006) was written.
const char kPartial[] =
    "0101010004002800030000000c000000090004000000000000000000010000000100000003000000000000000a64e1ff";
// InterBase (ODS 19), VARCHAR(15)[5]: bytes after each text's length are left over.
const char kInterBase[] =
    "0201010011002c0005000000550000000203000011000000000000000000000001000000010000000500000009004a61"
    "70616e6573650a00000000000009004d616e646172696e0a0000000000000800456e676c6973680a0000000000000001"
    "000a74616c69616e0a0000000000000001000a0000000000000000000000000000";

// The column's shape as isc_array_lookup_bounds gives it.
ArrayDesc Desc(unsigned char dtype, unsigned short length, std::vector<std::pair<short, short>> bounds,
               signed char scale = 0) {
  // Value initialisation zeroes the fields that aren't set below, so no stray bytes reach the
  // comparison with the stored layout.
  ArrayDesc desc{};
  desc.dtype = dtype;
  desc.length = length;
  desc.scale = scale;
  desc.dimensions = static_cast<short>(bounds.size());
  // Each pair is the lower and the upper bound of one dimension, in the order of the declaration.
  // VARCHAR(5)[-1:1, 2:3] is given as {-1, 1}, {2, 3}.
  for (size_t d = 0; d < bounds.size(); ++d) desc.bounds[d] = {bounds[d].first, bounds[d].second};
  return desc;
}

// Parses the stored header first, then asks for the slice. A header that can't be read fails the
// test here, so a false result stands for a refusal by ArraySlice itself.
bool Slice(const char* hex, const ArrayDesc& desc, std::vector<char>* slice, std::string* problem) {
  const std::vector<uint8_t> stored = Hex(hex);
  ods::ArrayLayout layout;
  EXPECT_TRUE(ods::ReadArrayLayout(stored.data(), stored.size(), &layout));
  return ArraySlice(layout, stored.data(), desc, slice, problem);
}

// The texts of a slice of VARCHAR elements of `room` bytes each.
std::vector<std::string> Texts(const std::vector<char>& slice, size_t room) {
  // The step is the full room of an element, not the length of its text. The search for the zero
  // byte is bounded by that room, so a text that fills it can't run into the next element.
  std::vector<std::string> texts;
  for (size_t at = 0; at + room <= slice.size(); at += room)
    texts.emplace_back(slice.data() + at, strnlen(slice.data() + at, room));
  return texts;
}

TEST(ArraySlice, VarcharElementsBecomeTextsThatEndAtAZeroByte) {
  std::vector<char> slice;
  std::string problem;
  ASSERT_TRUE(Slice(kVarchar, Desc(37, 5, {{-1, 1}, {2, 3}}), &slice, &problem)) << problem;
  // The bounds -1 to 1 and 2 to 3 give 3 * 2 = 6 elements, and each takes its 5 declared bytes
  // plus 2 more.
  ASSERT_EQ(slice.size(), 6u * 7);
  EXPECT_EQ(Texts(slice, 7), (std::vector<std::string>{"nopqr", "", "p", "qr", "rst", "stuv"}));
  // The slice and the message of the call before are passed in again, so old content must be
  // replaced. The room is now 15 + 2 = 17 bytes, and what was left over behind a text must not
  // show up in it.
  ASSERT_TRUE(Slice(kInterBase, Desc(37, 15, {{1, 5}}), &slice, &problem)) << problem;
  EXPECT_EQ(Texts(slice, 17), (std::vector<std::string>{"Japanese\n", "Mandarin\n", "English\n", "\n", "\n"}));
}

TEST(ArraySlice, ElementsNeverWrittenAreZero) {
  // Filled with a visible letter and longer than the result, so elements that were merely left
  // alone would not read as zero. The result must also shrink to 3 * 4 = 12 bytes.
  std::vector<char> slice(40, 'x');
  std::string problem;
  ASSERT_TRUE(Slice(kPartial, Desc(8, 4, {{1, 3}}), &slice, &problem)) << problem;
  ASSERT_EQ(slice.size(), 12u);
  int32_t values[3];
  // Copied out because the character buffer is not an array of integers and must not be read
  // through a cast pointer.
  std::memcpy(values, slice.data(), sizeof values);
  EXPECT_EQ(values[0], 0);
  EXPECT_EQ(values[1], -2006006);
  EXPECT_EQ(values[2], 0);
}

TEST(ArraySlice, AnArrayThatIsNotItsColumnsShapeIsRefused) {
  struct Case {
    const char* what;
    const char* hex;
    ArrayDesc desc;
  };
  // Each case departs from a description that the tests above accept. Several keep the sizes equal
  // on purpose: bounds 0 to 2 still give three elements, a second dimension 1 to 1 adds none, and
  // a CHAR of 7 bytes takes as much room as a VARCHAR of 5. Comparing sizes alone would let these
  // pass.
  const Case cases[] = {
      {"other bounds", kPartial, Desc(8, 4, {{0, 2}})},
      {"other dimensions", kPartial, Desc(8, 4, {{1, 3}, {1, 1}})},
      {"other element type", kPartial, Desc(7, 2, {{1, 3}})},
      {"other scale", kPartial, Desc(8, 4, {{1, 3}}, -2)},
      {"shorter VARCHAR", kVarchar, Desc(37, 4, {{-1, 1}, {2, 3}})},
      {"CHAR for VARCHAR", kVarchar, Desc(14, 7, {{-1, 1}, {2, 3}})},
  };
  for (const Case& c : cases) {
    std::vector<char> slice;
    std::string problem;
    EXPECT_FALSE(Slice(c.hex, c.desc, &slice, &problem)) << c.what;
    // A refusal must also say why.
    EXPECT_FALSE(problem.empty()) << c.what;
  }
}

TEST(ArraySlice, VarcharElementsTheSliceCannotCarryAreRefused) {
  // The first element's length word says 6 (its room is 5), then it holds a zero byte.
  std::vector<uint8_t> stored = Hex(kVarchar);
  // The length word is at byte 64 and the text begins at 66, so 66 + 2 is the third letter of
  // 'nopqr'. With a zero there the text would end after 'no', because a zero byte is what ends a
  // text in the slice.
  for (const auto& [at, value] : {std::pair<size_t, uint8_t>{64, 6}, {66 + 2, 0}}) {
    // A fresh copy for each case, so the bytes differ from the accepted array in one place only.
    std::vector<uint8_t> bytes = stored;
    bytes[at] = value;
    ods::ArrayLayout layout;
    // The header is still good in both cases; it is ArraySlice that has to notice the element.
    ASSERT_TRUE(ods::ReadArrayLayout(bytes.data(), bytes.size(), &layout));
    std::vector<char> slice;
    std::string problem;
    EXPECT_FALSE(ArraySlice(layout, bytes.data(), Desc(37, 5, {{-1, 1}, {2, 3}}), &slice, &problem)) << at;
    EXPECT_NE(problem.find("VARCHAR"), std::string::npos) << problem;
  }
}

TEST(ArrayLoad, NamesAsTheCatalogKeepsThem) {
  // A name without quotes is folded to upper case. A quoted one loses its outer quotes, has
  // doubled quotes made single and keeps its case.
  EXPECT_EQ(rebuild::CatalogName("LANGUAGE_req"), "LANGUAGE_REQ");
  EXPECT_EQ(rebuild::CatalogName("\"a \"\"quoted\"\" one\""), "a \"quoted\" one");
  EXPECT_EQ(rebuild::CatalogName("\"Lower case\""), "Lower case");
}

}  // namespace
