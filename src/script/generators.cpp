/*
 * Locates and reads 64-bit generator values on a raw page, with the start of the values chosen by
 * ODS type and version.
 */
#include "script/generators.h"

#include "ods/layout.h"

namespace script {

namespace {

constexpr uint8_t kFirebirdOdsType = 0x80;

}  // namespace

size_t GeneratorValuesOffset(uint8_t odsMajor, uint8_t odsType) {
  return (odsType == kFirebirdOdsType && odsMajor >= 12) ? ods::kGeneratorValuesAt12
                                                         : ods::kGeneratorValuesAt;
}

uint32_t GeneratorsPerPage(uint32_t pageSize, size_t valuesOffset) {
  // Keeps the unsigned subtraction from wrapping; with 0 slots, GeneratorSlotValue returns 0 for
  // any slot.
  if (pageSize <= valuesOffset) return 0;
  return static_cast<uint32_t>((pageSize - valuesOffset) / ods::kGeneratorValueSize);
}

int64_t GeneratorSlotValue(const uint8_t* page, uint32_t pageSize, uint32_t slot,
                           size_t valuesOffset) {
  // Returns before the page is touched, so 0 can also mean a slot out of range.
  if (slot >= GeneratorsPerPage(pageSize, valuesOffset)) return 0;
  return static_cast<int64_t>(
      ods::Get64(page + valuesOffset + ods::kGeneratorValueSize * static_cast<size_t>(slot)));
}

}  // namespace script
