// Narrow text on Win32: the ANSI code page (CP_ACP).
#include "platform/codepage.h"
#include "platform/text_units.h"

#include <windows.h>

#include <climits>

namespace platform {

namespace {

bool HasLoneSurrogate(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (IsHighSurrogate(c)) {
      if (i + 1 >= text.size() || !IsLowSurrogate(text[i + 1])) return true;
      ++i;
    } else if (IsLowSurrogate(c)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool SetNarrowCodePage(const std::string& name) {
  // The ANSI code page belongs to the system; only naming it is accepted.
  return name.empty() || CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str(), -1,
                                        NarrowCodePageName().c_str(), -1) == CSTR_EQUAL;
}

std::string NarrowCodePageName() { return "CP" + std::to_string(::GetACP()); }

std::string ToNarrow(std::u16string_view text, bool* replaced) {
  if (replaced) *replaced = false;
  if (IsAscii(text)) return std::string(text.begin(), text.end());
  if (::GetACP() == CP_UTF8) {
    if (replaced) *replaced = HasLoneSurrogate(text);
    return ToUtf8(text);
  }
  if (text.size() > INT_MAX / 4) return std::string();
  const wchar_t* wide = reinterpret_cast<const wchar_t*>(text.data());
  int length = static_cast<int>(text.size());
  // No best-fit mapping: a character the code page lacks becomes the default
  // character and is reported, instead of silently turning into a look-alike.
  int size = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  BOOL usedDefault = FALSE;
  size = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, out.data(), size, nullptr, &usedDefault);
  out.resize(size > 0 ? static_cast<size_t>(size) : 0);
  if (replaced) *replaced = usedDefault != FALSE;
  return out;
}

std::u16string FromNarrow(std::string_view text) {
  if (IsAscii(text)) return std::u16string(text.begin(), text.end());
  if (text.size() > INT_MAX / 2) return std::u16string();
  int length = static_cast<int>(text.size());
  int size = ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  if (size <= 0) return std::u16string();
  std::u16string out(static_cast<size_t>(size), u'\0');
  size = ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, reinterpret_cast<wchar_t*>(out.data()), size);
  out.resize(size > 0 ? static_cast<size_t>(size) : 0);
  return out;
}

}  // namespace platform
