// The character sets pass: the default collation a database gave a character set
// (ALTER CHARACTER SET ... SET DEFAULT COLLATION), written to CharacterSets.sql after
// the collations and before the first domain or column takes its collation from it.
#pragma once
#include <string>

namespace script {

// The statement that makes `collation` the default of `charset` (catalog names).
std::string DefaultCollationStatement(const std::string& charset, const std::string& collation);

}  // namespace script
