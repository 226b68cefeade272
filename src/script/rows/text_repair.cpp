#include "script/rows/text_repair.h"

namespace script {

namespace {

// The length of the well-formed sequence at p (at most `available` bytes), or 0 when
// there is none; then *skip is the length of the ill-formed part to replace.
size_t SequenceLength(const uint8_t* p, size_t available, size_t* skip) {
  const uint8_t lead = p[0];
  *skip = 1;
  if (lead < 0x80) return 1;
  size_t length;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // shorter forms
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // shorter forms
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;  // a continuation byte, C0, C1 or F5..FF
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= available) return 0;
    const uint8_t b = p[i];
    if (i == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return 0;
    *skip = i + 1;
  }
  return length;
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

bool IsWellFormedUtf8(const uint8_t* bytes, size_t size) {
  size_t i = 0;
  while (i < size) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    size_t skip;
    const size_t length = SequenceLength(bytes + i, size - i, &skip);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

void AppendRepairedUtf8(std::string& out, const uint8_t* bytes, size_t size, size_t byteLimit,
                        size_t characterLimit) {
  size_t written = 0, characters = 0;
  size_t i = 0;
  while (i < size) {
    if (characterLimit != 0 && characters == characterLimit) break;
    size_t skip;
    const size_t length = SequenceLength(bytes + i, size - i, &skip);
    const size_t width = length != 0 ? length : sizeof kReplacement - 1;
    if (byteLimit != 0 && written + width > byteLimit) break;
    if (length != 0)
      out.append(reinterpret_cast<const char*>(bytes + i), length);
    else
      out.append(kReplacement, width);
    written += width;
    ++characters;
    i += length != 0 ? length : skip;
  }
}

}  // namespace script
