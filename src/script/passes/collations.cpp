/*
 * Turns the user rows of the collation table into CREATE COLLATION statements. The character sets
 * are loaded first, because a collation row holds just the id of its set and the statement needs
 * the name. Each row is gathered into a CollationDefinition, which CollationStatement renders
 * without touching the catalog.
 */
#include "script/passes/collations.h"

#include <cctype>
#include <string_view>

#include "catalog/system_columns.h"
#include "log/log.h"
#include "run/run_state.h"
#include "script/passes/database.h"
#include "script/passes/domains.h"
#include "script/text/sql_text.h"

namespace script {

namespace {

bool IsEngineVersionAttribute(std::string_view attribute) {
  const size_t equals = attribute.find('=');
  // Without an equals sign, find gives npos and substr takes the whole attribute as the key.
  const std::string_view key = attribute.substr(0, equals);
  // Only the first text is upper-cased, so the second must be passed in capitals.
  auto same = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
  };
  return same(key, "COLL-VERSION") || same(key, "ICU-VERSION");
}

// The attributes of "KEY=VALUE;KEY=VALUE" without the engine's version attributes.
std::string WithoutEngineVersions(const std::string& attributes) {
  std::string kept;
  size_t start = 0;
  // Runs while start equals the size too, and ends because the last piece sets start to size + 1.
  // For "COLL-VERSION=1.2;NUMERIC-SORT=1" the first piece ends at 16 and is dropped, the second
  // starts at 17 and is kept. Empty pieces between semicolons vanish.
  while (start <= attributes.size()) {
    size_t end = attributes.find(';', start);
    if (end == std::string::npos) end = attributes.size();
    const std::string_view attribute(attributes.data() + start, end - start);
    if (!attribute.empty() && !IsEngineVersionAttribute(attribute)) {
      if (!kept.empty()) kept += ';';
      kept += attribute;
    }
    start = end + 1;
  }
  return kept;
}

}  // namespace

std::string CollationStatement(const CollationDefinition& collation) {
  std::string text = "CREATE COLLATION " + QuoteCursorIdentifier(collation.name) + " FOR " +
                     QuoteCursorIdentifier(collation.charset);
  if (!collation.baseName.empty()) text += " FROM EXTERNAL (" + StringLiteral(collation.baseName) + ")";
  // The bits are independent: 6 is 2 + 4 and gives CASE INSENSITIVE ACCENT INSENSITIVE without PAD
  // SPACE.
  if (collation.attributes & kCollationPadSpace) text += " PAD SPACE";
  if (collation.attributes & kCollationCaseInsensitive) text += " CASE INSENSITIVE";
  if (collation.attributes & kCollationAccentInsensitive) text += " ACCENT INSENSITIVE";
  const std::string specific = WithoutEngineVersions(collation.specificAttributes);
  if (!specific.empty()) text += " " + StringLiteral(specific);
  return text + ";\n";
}

}  // namespace script

int CDatabase::CreateCollations() {
  qyv_gl.SetStatusText("Creating Collations");
  script::CharacterSets charsets;
  if (charsets.Load(*this) == kBreak) return kBreak;
  script::PassScript out(*this, "Collations.sql");
  CTable& collations = script::SystemTable(*this, catalog::kRelCollations);
  script::CatalogRow row(collations);
  for (int r = collations.MoveFirst(true); r >= 0 && !collations.AtEnd();
       r = collations.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    // The engine's own collations come with every new database.
    if (row.IsNull("RDB$SYSTEM_FLAG") || row.Number("RDB$SYSTEM_FLAG") != 0) continue;
    script::CollationDefinition collation;
    collation.name = row.Text("RDB$COLLATION_NAME");
    const char* charset = charsets.Name(row.Number("RDB$CHARACTER_SET_ID", -1));
    // The definition holds the base name raw, since CollationStatement makes the string literal
    // itself.
    collation.baseName = script::UndoubleApostrophes(row.Text("RDB$BASE_COLLATION_NAME"));
    // This test has to precede the assignment of the charset below: a std::string cannot be built
    // from a null pointer.
    if (collation.name.empty() || charset == nullptr) {
      gLog.Printf("Collation \"%s\" has no character set: not written",
                  collation.name.c_str());
      continue;
    }
    collation.charset = charset;
    collation.attributes = row.Number("RDB$COLLATION_ATTRIBUTES");
    collation.specificAttributes = row.BlobText("RDB$SPECIFIC_ATTRIBUTES");
    if (out.Write(script::CollationStatement(collation)) != kOk) return kWriteFailed;
  }
  if (out.Started()) return CommitAndClose(out.File()) == kOk ? kOk : kWriteFailed;
  return BreakRaised() ? kBreak : kOk;
}
