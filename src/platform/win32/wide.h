// UTF-16 paths as the wide strings the Win32 calls take; wchar_t is 16 bits there.
#pragma once
#include <string>

namespace platform {

inline const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
inline std::u16string FromWide(const wchar_t* text, size_t n) {
  return std::u16string(reinterpret_cast<const char16_t*>(text), n);
}

}  // namespace platform
