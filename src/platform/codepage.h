// Conversion between UTF-16 and the narrow "ANSI code page": CP_ACP on Windows,
// the code set of the process locale (or the one set by SetNarrowCodePage) elsewhere.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// Chooses the narrow code set by name ("UTF-8", "CP1251", ...); an empty name returns
// to the locale's. Returns false and keeps the current one when the name is unknown.
// A locale whose code set is plain ASCII (the "C" locale) counts as UTF-8.
// Windows always uses the ANSI code page: only its own name ("CP1252") or "" is accepted.
bool SetNarrowCodePage(const std::string& name);
std::string NarrowCodePageName();

// UTF-16 to narrow. *replaced is set when a character had no narrow form and was replaced.
std::string ToNarrow(std::u16string_view text, bool* replaced = nullptr);
// Narrow to UTF-16; bytes that are not valid in the code set become U+FFFD.
std::u16string FromNarrow(std::string_view text);

// UTF-8 <-> UTF-16, independent of the code page (for the host's own texts).
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

}  // namespace platform
