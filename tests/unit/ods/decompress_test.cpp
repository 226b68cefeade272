/*
 * Checks how Decompress unpacks rows made of control bytes. A positive control byte copies that
 * many literal bytes, a negative one repeats the next byte as often as its magnitude, and zero
 * produces nothing. Input that is cut short or does not fit still returns kOk, with complete false
 * and only the whole pieces before it produced; kBreak is returned when the break flag is set.
 */
#include "ods/decompress.h"

#include <gtest/gtest.h>

#include <random>

#include "ods_test_util.h"

namespace {

using pagebuild::Bytes;

struct Case {
  const char* what;
  Bytes input;
  size_t capacity;
  Bytes expected;
  bool complete;
};

// Pieces are written whole or not at all: 0xF0 asks for 16 bytes where 9 are left, so only the 'a'
// before it remains.
TEST(Decompress, DecodesLiteralsAndRunsWithinInputAndCapacity) {
  const Case cases[] = {
      {"literal then run", {0x03, 'A', 'B', 'C', 0xFD, ' '}, 100, {'A', 'B', 'C', ' ', ' ', ' '}, true},
      {"0xFF repeats once", {0xFF, 'x'}, 100, {'x'}, true},
      {"0x00 consumes only itself", {0x00, 0x01, 'y'}, 100, {'y'}, true},
      {"run that does not fit stops", {0x01, 'a', 0xF0, 'b'}, 10, {'a'}, false},
      {"literal that does not fit stops", {0x02, 'a', 'b', 0x01, 'c'}, 1, {}, false},
      {"literal past the input end", {0x05, 'a', 'b'}, 100, {}, false},
      {"run without its byte", {0x01, 'a', 0xFE}, 100, {'a'}, false},
      {"empty input", {}, 100, {}, true},
  };
  for (const Case& c : cases) {
    // The extra bytes hold a marker, so a write past the capacity shows up below without leaving
    // the vector.
    std::vector<uint8_t> out(c.capacity + 8, 0xEE);
    DecompressResult result;
    ASSERT_EQ(Decompress(c.input.data(), c.input.size(), out.data(), c.capacity, &result), kOk) << c.what;
    EXPECT_EQ(result.complete, c.complete) << c.what;
    ASSERT_EQ(result.produced, c.expected.size()) << c.what;
    EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), out.begin())) << c.what;
    EXPECT_EQ(out[c.capacity], 0xEE) << c.what << ": wrote past the capacity";
  }
}

TEST(Decompress, RunOf128AndRoundTripOfBuilderCompression) {
  const Bytes run128 = {0x80, 'z'};
  std::vector<uint8_t> out(200);
  DecompressResult result;
  ASSERT_EQ(Decompress(run128.data(), run128.size(), out.data(), out.size(), &result), kOk);
  EXPECT_EQ(result.produced, 128u);

  std::mt19937 random(7);
  Bytes row;
  // About half the bytes are zero and the rest are 1 to 3, which mixes runs with literals.
  for (int i = 0; i < 5000; ++i) row.push_back(random() % 3 == 0 ? 0 : static_cast<uint8_t>(random() % 4));
  const Bytes packed = pagebuild::Compress(row);
  std::vector<uint8_t> decoded(row.size());
  ASSERT_EQ(Decompress(packed.data(), packed.size(), decoded.data(), decoded.size(), &result), kOk);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(Bytes(decoded.begin(), decoded.begin() + result.produced), row);
}

TEST(Decompress, BreakFlagStopsDecoding) {
  odstest::BreakByte breakByte;
  breakByte.flag = 1;
  const Bytes input = {0x01, 'a'};
  uint8_t out[4];
  DecompressResult result;
  EXPECT_EQ(Decompress(input.data(), input.size(), out, sizeof(out), &result), kBreak);
}

}  // namespace
