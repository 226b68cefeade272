#include "script/text/script_names.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/codepage.h"

namespace script {

namespace {

// Scripts the passes write under fixed names.
constexpr std::array<std::u16string_view, 18> kFixedScripts = {
    u"database.sql",
    u"UDFs.sql",
    u"Exceptions.sql",
    u"Generators.sql",
    u"Domains.sql",
    u"ComputedColumns.sql",
    u"DomainChecks.sql",
    u"Indices.sql",
    u"Views.sql",
    u"Procedures.sql",
    u"Roles.sql",
    u"Grants.sql",
    u"Constraints_part1.sql",
    u"Constraints_part2.sql",
    u"Triggers.sql",
    u"runme.bat",
    u"runme.sh",
    u"Blob",
};

// U+FFFD stands for name bytes that the code set cannot spell: no path may hold it.
bool Refused(char16_t c) {
  return c == u'\uFFFD' || c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' ||
         c == u'"' || c == u'<' || c == u'>' || c == u'|';
}

char16_t AsciiUpper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? c - 32 : c;
}

// The digits Windows accepts after COM and LPT in a device name: 0-9 and the
// superscripts one, two and three.
bool IsDeviceDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || c == 0x00B9 || c == 0x00B2 || c == 0x00B3;
}

// The file-name key of a character beyond ASCII: its canonical decomposition with
// every character upper-cased (generated from the Unicode tables).
struct FoldEntry {
  char16_t character;
  uint8_t length;
  char16_t key[4];
};
constexpr FoldEntry kFoldTable[] = {
#include "script/text/unicode_fold_table.inc"
};

// Hangul syllables decompose by formula into two or three jamo.
constexpr char16_t kHangulFirst = 0xAC00, kHangulLast = 0xD7A3;
constexpr char16_t kLeadBase = 0x1100, kVowelBase = 0x1161, kTrailBase = 0x11A7;
constexpr int kVowelCount = 21, kTrailCount = 28;

void AppendKey(char16_t c, std::u16string& out) {
  if (c < 0x80) {
    out += AsciiUpper(c);
    return;
  }
  if (c >= kHangulFirst && c <= kHangulLast) {
    const int index = c - kHangulFirst;
    out += static_cast<char16_t>(kLeadBase + index / (kVowelCount * kTrailCount));
    out += static_cast<char16_t>(kVowelBase + (index % (kVowelCount * kTrailCount)) / kTrailCount);
    if (index % kTrailCount != 0) out += static_cast<char16_t>(kTrailBase + index % kTrailCount);
    return;
  }
  const FoldEntry* end = std::end(kFoldTable);
  const FoldEntry* found = std::lower_bound(
      std::begin(kFoldTable), end, c,
      [](const FoldEntry& entry, char16_t value) { return entry.character < value; });
  if (found != end && found->character == c)
    out.append(found->key, found->length);
  else
    out += c;
}

// A character the narrow code set of the run cannot hold becomes '_': the script's
// name must reach the batch files and the file system unchanged.
std::u16string NarrowSafe(std::u16string_view stem) {
  std::u16string safe;
  for (size_t i = 0; i < stem.size(); ++i) {
    const bool pair = stem[i] >= 0xD800 && stem[i] <= 0xDBFF && i + 1 < stem.size() &&
                      stem[i + 1] >= 0xDC00 && stem[i + 1] <= 0xDFFF;
    const std::u16string_view unit = stem.substr(i, pair ? 2 : 1);
    bool replaced = false;
    const std::string narrow = platform::ToNarrow(unit, &replaced);
    // U+FFFD stands for bytes that were no character of the catalog's text.
    if (replaced || narrow.empty() || unit[0] == 0xFFFD ||
        platform::FromNarrow(narrow) != unit)
      safe += u'_';
    else
      safe += unit;
    if (pair) ++i;
  }
  return safe;
}

// CON, PRN, AUX, NUL, COM0-9, LPT0-9 (also with a superscript digit): names Windows
// takes as devices, with any extension.
bool IsDeviceName(std::u16string_view stem) {
  size_t end = stem.find(u'.');
  std::u16string_view base = stem.substr(0, end == std::u16string_view::npos ? stem.size() : end);
  while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
  std::u16string upper;
  for (char16_t c : base) upper += AsciiUpper(c);
  if (upper == u"CON" || upper == u"PRN" || upper == u"AUX" || upper == u"NUL") return true;
  if (upper.size() == 4 && (upper.compare(0, 3, u"COM") == 0 || upper.compare(0, 3, u"LPT") == 0))
    return IsDeviceDigit(upper[3]);
  return false;
}

}  // namespace

std::u16string SafeFileStem(std::u16string_view raw) {
  std::u16string stem;
  for (char16_t c : raw) {
    if (stem.size() == kMaxStemLength) break;
    // A high surrogate at the cut would leave half a character.
    if (stem.size() + 1 == kMaxStemLength && c >= 0xD800 && c <= 0xDBFF) break;
    stem += Refused(c) ? u'_' : c;
  }
  for (size_t i = stem.size(); i > 0 && (stem[i - 1] == u'.' || stem[i - 1] == u' '); --i)
    stem[i - 1] = u'_';
  if (stem.empty()) stem = u"_";
  if (IsDeviceName(stem)) stem.insert(stem.begin(), u'_');
  return stem;
}

ScriptNames::ScriptNames() {
  Reset();
}

void ScriptNames::Reset() {
  files_.clear();
  stems_.clear();
  for (std::u16string_view name : kFixedScripts) files_.insert(Fold(name));
}

std::u16string ScriptNames::Fold(std::u16string_view name) {
  // Two names are one file where Windows compares them upper-cased and where macOS
  // compares them decomposed: the key does both.
  std::u16string folded;
  for (char16_t c : name) AppendKey(c, folded);
  return folded;
}

bool ScriptNames::FileTaken(std::u16string_view name) const {
  return files_.count(Fold(name)) != 0;
}

std::u16string ScriptNames::ClaimTableStem(std::u16string_view tableName) {
  const std::u16string base = NarrowSafe(SafeFileStem(tableName));
  std::u16string stem = base;
  for (int n = 2; FileTaken(stem + u".sql") || stems_.count(Fold(stem)) != 0; ++n) {
    std::u16string suffix = u"_";
    for (char c : std::to_string(n)) suffix += static_cast<char16_t>(c);
    stem = base + suffix;
  }
  stems_.insert(Fold(stem));
  files_.insert(Fold(stem + u".sql"));
  return stem;
}

std::u16string ScriptNames::ClaimFile(std::u16string_view stem, std::u16string_view extension) {
  std::u16string name = std::u16string(stem) + std::u16string(extension);
  for (int n = 2; FileTaken(name); ++n) {
    name = std::u16string(stem) + u"_";
    for (char c : std::to_string(n)) name += static_cast<char16_t>(c);
    name += extension;
  }
  files_.insert(Fold(name));
  return name;
}

}  // namespace script
