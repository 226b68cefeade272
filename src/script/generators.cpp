#include "script/generators.h"

#include <cstring>

namespace script {

namespace {

constexpr uint8_t kFirebirdOdsType = 0x80;

int64_t ReadInt64(const uint8_t* p) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
  return static_cast<int64_t>(value);
}

}  // namespace

size_t GeneratorValuesOffset(uint8_t odsMajor, uint8_t odsType) {
  return (odsType == kFirebirdOdsType && odsMajor >= 12) ? kGeneratorValuesOffsetOds12
                                                         : kGeneratorValuesOffsetOlder;
}

uint32_t GeneratorsPerPage(uint32_t pageSize, size_t valuesOffset) {
  if (pageSize <= valuesOffset) return 0;
  return static_cast<uint32_t>((pageSize - valuesOffset) / 8);
}

int64_t GeneratorSlotValue(const uint8_t* page, uint32_t pageSize, uint32_t slot,
                           size_t valuesOffset) {
  if (slot >= GeneratorsPerPage(pageSize, valuesOffset)) return 0;
  return ReadInt64(page + valuesOffset + 8 * static_cast<size_t>(slot));
}

}  // namespace script
