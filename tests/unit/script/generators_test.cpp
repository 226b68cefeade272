/*
 * Checks where generator values lie on a page, how a slot is read, and the statement that
 * recreates a generator. The offset of the first value depends on the file's major version and a
 * flag; that offset and the slot width of 8 or 4 bytes then decide how many slots fit and where
 * each one starts. Slots past the page read as 0.
 */
#include "script/passes/generators.h"

#include <gtest/gtest.h>

#include <vector>

namespace script {
namespace {

// Lowest byte first, whatever the host's own order. The value is made unsigned before the shifts
// so that negative numbers give their two's complement bytes.
void PutInt64(std::vector<uint8_t>& page, size_t at, int64_t value) {
  for (int i = 0; i < 8; ++i) page[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
}

TEST(GeneratorPages, ValuesStartAtByte24FromOds12) {
  EXPECT_EQ(GeneratorValuesOffset(12, 0x80), 24u);
  EXPECT_EQ(GeneratorValuesOffset(13, 0x80), 24u);
  EXPECT_EQ(GeneratorValuesOffset(11, 0x80), 32u);
  EXPECT_EQ(GeneratorValuesOffset(10, 0x80), 32u);
  // Version 12 alone is not enough: without the flag the values start at 32.
  EXPECT_EQ(GeneratorValuesOffset(12, 0), 32u);
  // (1024 - 32) / 8 = 124 slots.
  EXPECT_EQ(GeneratorsPerPage(1024, 32), 124u);
  EXPECT_EQ(GeneratorsPerPage(8192, 32), 1020u);
  EXPECT_EQ(GeneratorsPerPage(1024, 24), 125u);
  EXPECT_EQ(GeneratorsPerPage(4096, 24), 509u);
  // The page ends before the first value; an unsigned subtraction left unchecked would wrap to a
  // huge count.
  EXPECT_EQ(GeneratorsPerPage(16, 24), 0u);
}

TEST(GeneratorPages, ReadsSignedValuesAboveTwoToThe32) {
  std::vector<uint8_t> page(4096, 0);
  PutInt64(page, 24 + 8 * 12, 5000000000LL);
  PutInt64(page, 24 + 8 * 13, -12);
  // Slot 508 fills bytes 4088 to 4095, the last on the page, so slot 509 would start just past its
  // end.
  PutInt64(page, 24 + 8 * 508, 7);
  EXPECT_EQ(GeneratorSlotValue(page.data(), 4096, 12, 24), 5000000000LL);
  EXPECT_EQ(GeneratorSlotValue(page.data(), 4096, 13, 24), -12);
  EXPECT_EQ(GeneratorSlotValue(page.data(), 4096, 508, 24), 7);
  // Read with the older offset, slot 12 is generator 13's value.
  EXPECT_EQ(GeneratorSlotValue(page.data(), 4096, 12, 32), -12);
  EXPECT_EQ(GeneratorSlotValue(page.data(), 4096, 509, 24), 0);
}

TEST(GeneratorPages, OlderFilesKeepSignedThirtyTwoBitValues) {
  // Two 32-bit slots side by side: read as one 64-bit value they would make 2^33 + 2.
  std::vector<uint8_t> page(1024, 0);
  // One write fills two slots: the low half is slot 6 and the high half slot 7, both 2.
  PutInt64(page, 24 + 4 * 6, (2LL << 32) | 2);
  // As a signed 32-bit value this is -5; read without its sign it would be 4294967291.
  PutInt64(page, 24 + 4 * 8, 0xFFFFFFFBLL);
  EXPECT_EQ(GeneratorSlotValue(page.data(), 1024, 6, 24, 4), 2);
  EXPECT_EQ(GeneratorSlotValue(page.data(), 1024, 7, 24, 4), 2);
  EXPECT_EQ(GeneratorSlotValue(page.data(), 1024, 8, 24, 4), -5);
  EXPECT_EQ(GeneratorsPerPage(1024, 24, 4), 250u);
  // (1024 - 24) / 4 = 250 slots, numbered 0 to 249, so this one is past the end.
  EXPECT_EQ(GeneratorSlotValue(page.data(), 1024, 250, 24, 4), 0);
}

TEST(GeneratorStatement, StartAlwaysStepOnlyWhenItDiffersFromTheEnginesDefault) {
  const struct {
    int64_t start, step;
    const char* text;
  } cases[] = {
      {0, 1, "CREATE GENERATOR G START WITH 0;\n"},  // versions differ in the default start
      {100, 5, "CREATE GENERATOR G START WITH 100 INCREMENT BY 5;\n"},
      {-3, -2, "CREATE GENERATOR G START WITH -3 INCREMENT BY -2;\n"},
      {5000000000LL, 1, "CREATE GENERATOR G START WITH 5000000000;\n"},
      {0, 0, "CREATE GENERATOR G START WITH 0;\n"},  // a step the engine refuses is left out
  };
  for (const auto& c : cases) EXPECT_EQ(GeneratorStatement("G", c.start, c.step), c.text);
}

}  // namespace
}  // namespace script
