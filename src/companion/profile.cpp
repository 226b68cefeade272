/*
 * Looks up one value in the text of an INI file that lies in this module's folder. ReadProfileFile
 * returns the text and FindProfileValue scans it line by line; nothing is cached, so a caller that
 * uses both reads the file again at each lookup. A file that cannot be opened or read gives empty
 * text, in which no key is found.
 */
#include "companion/profile.h"

#include <cstdint>

#include "platform/file.h"
#include "platform/module.h"
#include "platform/paths.h"

namespace companion {
namespace {

// Larger files are not profiles; reading stops there.
constexpr size_t kMaxProfileSize = 64 * 1024;

std::string_view Trim(std::string_view text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  // Blank text ends here, because substr throws when its start is npos.
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> FindProfileValue(std::string_view ini, std::string_view section,
                                            std::string_view key) {
  bool inSection = false;
  while (!ini.empty()) {
    const size_t end = ini.find('\n');
    // Trim also drops the carriage return of a CRLF line end.
    std::string_view line = Trim(ini.substr(0, end));
    ini = end == std::string_view::npos ? std::string_view{} : ini.substr(end + 1);

    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // A header without a closing bracket matches no section, so the keys below it are skipped
      // until the next header.
      inSection = close != std::string_view::npos && SameName(Trim(line.substr(1, close - 1)), section);
      continue;
    }
    const size_t equals = line.find('=');
    if (!inSection || equals == std::string_view::npos) continue;
    if (!SameName(Trim(line.substr(0, equals)), key)) continue;
    std::string_view value = Trim(line.substr(equals + 1));
    // The size check keeps a lone quote as the value; quotes preserve blanks at the ends.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // The first match wins. The copy outlives the text, which may be a temporary of the caller.
    return std::string(value);
  }
  return std::nullopt;
}

std::string ReadProfileFile() {
  const std::u16string path =
      platform::SplitPath(platform::OwnModulePath()).folder + u"vqcmn.ini";
  platform::File file;
  if (!file.Open(path, platform::Access::kRead, platform::Disposition::kOpenExisting)) return {};
  std::string text(kMaxProfileSize, '\0');
  size_t got = 0;
  if (!file.ReadAt(0, text.data(), text.size(), &got)) return {};
  // Without this cut the unused zero bytes would be scanned as text.
  text.resize(got);
  // A UTF-8 byte-order mark is not part of the first line.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  return text;
}

}  // namespace companion
