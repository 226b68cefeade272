// The domain pass: Domains.sql with one CREATE DOMAIN per user domain of RDB$FIELDS,
// and the type text of an RDB$FIELDS row that procedure parameters use too.
#pragma once
#include <string>
#include <vector>

#include "script/type_text.h"

namespace script {

// The type text of a domain: "%s %s %s %s" with its name, size, array bounds and
// character set (TypeNameText, TypeSizeText, ArrayBoundsText, CharacterSetText). A
// computed domain is its name and its source instead.
std::string DomainTypeText(const StoredType& type, const std::vector<DimensionBounds>& bounds,
                           const char* charsetName);

// What a CREATE DOMAIN statement holds besides the name and the type text. Texts are
// as stored: the default and check sources carry their keywords (DEFAULT 0,
// CHECK (VALUE > 0)); `collation` is the catalog name of a collation other than the
// character set's default, or empty.
struct DomainClauses {
  std::string defaultSource;
  bool notNull = false;
  std::string checkSource;
  std::string collation;
};

// "CREATE DOMAIN <name> AS <type>", then the default, NOT NULL, the check clause and
// the collation, each on its own line, and ";\n". `cursorName` is the domain's name
// as the cursor hands it out.
std::string DomainStatement(const std::string& cursorName, const std::string& typeText,
                            const DomainClauses& clauses);

}  // namespace script
