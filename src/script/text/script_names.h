// File and folder names made from catalog names. A damaged or hostile catalog
// controls every table name, so each name is made safe for every file system the
// rebuild folder may be copied to, and no two names of one run collide.
#pragma once
#include <set>
#include <string>
#include <string_view>

namespace script {

// The name of `raw` made safe as one file or folder name: separators, characters that
// file systems refuse, control characters and trailing dots and blanks become '_', a
// device name (CON, NUL, COM1, ...) gets a leading '_', an empty name becomes "_", and
// the name is cut to kMaxStemLength units.
inline constexpr size_t kMaxStemLength = 64;
std::u16string SafeFileStem(std::u16string_view raw);

// The names claimed during one run. Names are compared as the strictest file system
// the folder may be copied to compares them: upper-cased as Windows does (for every
// character of the Basic Multilingual Plane) and decomposed as macOS does (é and
// e + U+0301 are one name, so are K and the Kelvin sign).
class ScriptNames {
 public:
  ScriptNames();

  // Forgets every claimed name; keeps the fixed names of the passes reserved.
  void Reset();

  // A stem for a table's scripts and blob folder: SafeFileStem of the name, every
  // character that the run's narrow code set cannot hold made '_', with "_2", "_3", ...
  // appended until stem + ".sql" and the stem itself are both unused.
  std::u16string ClaimTableStem(std::u16string_view tableName);

  // The file name stem + extension, or stem_2 + extension, ... whichever is unused.
  std::u16string ClaimFile(std::u16string_view stem, std::u16string_view extension);

 private:
  static std::u16string Fold(std::u16string_view name);
  bool FileTaken(std::u16string_view name) const;

  std::set<std::u16string> files_;
  std::set<std::u16string> stems_;
};

}  // namespace script
