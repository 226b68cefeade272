// The collation pass: Collations.sql with one CREATE COLLATION per user collation of
// RDB$COLLATIONS, run before the domains and tables that use them.
#pragma once
#include <cstdint>
#include <string>

namespace script {

// RDB$COLLATION_ATTRIBUTES bits.
inline constexpr int64_t kCollationPadSpace = 1;
inline constexpr int64_t kCollationCaseInsensitive = 2;
inline constexpr int64_t kCollationAccentInsensitive = 4;

// What a CREATE COLLATION holds. Names as the cursor hands them out; the base name
// and the specific attributes are raw texts.
struct CollationDefinition {
  std::string name;
  std::string charset;
  // The collation it is made from (RDB$BASE_COLLATION_NAME); empty for a collation
  // created without FROM, which the engine finds under its own name.
  std::string baseName;
  int64_t attributes = 0;
  std::string specificAttributes;
};

// "CREATE COLLATION <name> FOR <charset> FROM EXTERNAL ('<base>') PAD SPACE CASE
// INSENSITIVE ACCENT INSENSITIVE '<specific>';\n", each clause only when it applies.
// The specific attributes lose COLL-VERSION and ICU-VERSION: the engine computes them
// from its own collation library, and refuses a version that is not its library's.
std::string CollationStatement(const CollationDefinition& collation);

}  // namespace script
