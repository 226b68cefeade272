// Texts of the Unicode character sets (UTF8, UNICODE_FSS) whose stored bytes damage
// turned into sequences that are not UTF-8. The engine refuses some of them in an
// INSERT ("Malformed string", and the row is lost) and silently drops others, so such
// a text is written with each ill-formed sequence replaced by U+FFFD instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace script {

// Character set ids of the Unicode character sets whose texts are UTF-8.
inline constexpr int kCharsetUnicodeFss = 3;
inline constexpr int kCharsetUtf8 = 4;

inline bool IsUtf8Charset(int charsetId) {
  return charsetId == kCharsetUnicodeFss || charsetId == kCharsetUtf8;
}

// True when the bytes are well-formed UTF-8: shortest forms only, no surrogate code
// points, nothing above U+10FFFF.
bool IsWellFormedUtf8(const uint8_t* bytes, size_t size);

// Appends the text with every ill-formed sequence (each maximal part of a sequence
// that cannot be completed, or a single byte) replaced by U+FFFD, keeping only whole
// characters within `byteLimit` bytes and `characterLimit` characters (0: no limit).
void AppendRepairedUtf8(std::string& out, const uint8_t* bytes, size_t size, size_t byteLimit,
                        size_t characterLimit);

}  // namespace script
