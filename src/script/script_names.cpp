/*
 * Turns table names into file names that Windows and POSIX systems accept and keeps them distinct
 * within one set of scripts. A claim cleans or joins the name, then adds a number until its folded
 * form is not yet in files_, and records it there. Reset puts the fixed script names back into
 * that set, so a table can't take one of them; names claimed before it are forgotten.
 */
#include "script/script_names.h"

#include <array>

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

// CON, PRN, AUX, NUL, COM0-9, LPT0-9: names Windows takes as devices, with any extension.
bool IsDeviceName(std::u16string_view stem) {
  // The base ends at the first dot, not the last: "aux.old.txt" is tested as "aux".
  size_t end = stem.find(u'.');
  std::u16string_view base = stem.substr(0, end == std::u16string_view::npos ? stem.size() : end);
  while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
  std::u16string upper;
  for (char16_t c : base) upper += AsciiUpper(c);
  if (upper == u"CON" || upper == u"PRN" || upper == u"AUX" || upper == u"NUL") return true;
  if (upper.size() == 4 && (upper.compare(0, 3, u"COM") == 0 || upper.compare(0, 3, u"LPT") == 0))
    return upper[3] >= u'0' && upper[3] <= u'9';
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
  // Windows drops dots and blanks at the end of a name, so the whole trailing run is replaced: "a.
  // ." becomes "a___".
  for (size_t i = stem.size(); i > 0 && (stem[i - 1] == u'.' || stem[i - 1] == u' '); --i)
    stem[i - 1] = u'_';
  if (stem.empty()) stem = u"_";
  // Tested last, on the stem as it will be used: "con" becomes "_con".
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

// Two names that differ only in the case of these letters fold to one key. 0xD7 is left out
// because it is the multiplication sign; 0x400-0x40F have their small letters 80 higher, at
// 0x450-0x45F.
std::u16string ScriptNames::Fold(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) {
    if (c >= u'A' && c <= u'Z')
      c += 32;
    else if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB) ||
             (c >= 0x410 && c <= 0x42F))
      c += 32;  // Latin-1, Greek and Cyrillic capitals
    else if (c >= 0x400 && c <= 0x40F)
      c += 80;
  }
  return folded;
}

bool ScriptNames::FileTaken(std::u16string_view name) const {
  return files_.count(Fold(name)) != 0;
}

// Numbering starts at 2 and goes on the cleaned base, not on the last try: a table "Views" meets
// the fixed Views.sql and gets "Views_2", the next such table "Views_3".
std::u16string ScriptNames::ClaimTableStem(std::u16string_view tableName) {
  const std::u16string base = SafeFileStem(tableName);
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

// The stem is used as given, without cleaning. The number goes before the extension, so a second
// "a.sql" becomes "a_2.sql".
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
