// The domain pass: Domains.sql with one CREATE DOMAIN per user domain of RDB$FIELDS,
// and the type text of an RDB$FIELDS row that procedure parameters use too.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ods/table.h"
#include "run/run_state.h"
#include "script/text/output_file.h"
#include "script/passes/type_text.h"

class CDatabase;

namespace script {

// The system table of relation `relationId` (1..31) of the recovery context.
CTable& SystemTable(CDatabase& db, uint16_t relationId);

// A script that a pass creates when its first statement is due: the file, its batch
// line and the CONNECT line, then every statement (each followed by the marker).
// Closed at the end of the pass at the latest; a write that fails only then (the last
// buffered statements) is recorded in the recovery context, which ends the run with
// kWriteFailed after the pass.
// True when the database stores names, sources and comments in UTF-8 checked by the
// engine (Firebird from on-disk structure 12): such scripts connect with SET NAMES UTF8.
bool MetadataTextIsUtf8();

// True for a domain of the engine's own (RDB$DESCRIPTION, RDB$RELATION_NAME): a name of
// RDB$ and more than digits, which every new database has; RDB$ and digits names the
// implicit domain of one column.
bool IsSystemDomainName(const std::string& name);

class PassScript {
 public:
  // `utf8` false: the script connects in character set NONE even where names and
  // sources are UTF-8, for texts of character set NONE (exception messages).
  PassScript(CDatabase& db, const char* fileName, bool utf8 = true)
      : db_(db), fileName_(fileName), utf8_(utf8) {}
  ~PassScript() { Close(); }
  // Creates the script on the first call; 0 or kWriteFailed.
  int Start();
  // Start, then the statement. 0 or kWriteFailed.
  int Write(std::string_view statement);
  bool Started() const { return started_; }
  OutputFile& File() { return file_; }
  // False (and recorded) when a write of the script failed.
  bool Close();

 private:
  CDatabase& db_;
  const char* fileName_;
  bool utf8_;
  OutputFile file_;
  bool started_ = false;
};

// The values of the current row of a system table, looked up by column name, so a
// column that this version's catalog lacks simply reads as absent. Texts are as the
// cursor hands them out (trailing blanks removed, apostrophes doubled); blob texts
// are the stored bytes.
class CatalogRow {
 public:
  explicit CatalogRow(CTable& table);

  // Index of the column, or -1 when the table has none of that name.
  int Column(const char* name) const;
  bool Has(const char* name) const { return Column(name) >= 0; }
  // True when the column is missing or NULL in the current row.
  bool IsNull(const char* name) const;
  // The text of a CHAR or VARCHAR column; empty when missing, NULL or unreadable.
  std::string Text(const char* name);
  // The value of an integer column (any width); `fallback` when missing, NULL or
  // unreadable.
  int64_t Number(const char* name, int64_t fallback = 0);
  // The text of a blob column; empty when missing, NULL or unreadable.
  std::string BlobText(const char* name);
  // The stored bytes of a CHAR column as they are (a binary value: no blank is cut, no
  // apostrophe doubled); empty when missing, NULL or beyond the decoded row.
  std::string Bytes(const char* name);

 private:
  CTable& table_;
  std::vector<uint8_t> value_;
};

// Moves the cursor of `table` to its first row and then forward to the first row
// whose first column equals `cursorName` (compared as the cursor hands texts out).
// The row's ordinal (0 for the first row), a negative value when no row matches (an
// empty table too), or kBreak when the break flag was raised. The cursor stays on the
// found row.
int FindRowByName(CTable& table, const std::string& cursorName);
// From the row after the current one, the next row whose first column equals
// `cursorName`: 0 with the cursor on it, a negative value when none follows, kBreak.
// With FindRowByName, the rows of one name in the order a walk meets them.
int FindNextRowByName(CTable& table, const std::string& cursorName);
// The same for column `column` (a text column is searched through its index: one walk
// of the table for every search); an unknown column matches rows whose text is empty.
int FindRowWhere(CTable& table, uint32_t column, const std::string& text);
int FindNextRowWhere(CTable& table, uint32_t column, const std::string& text);
// The index of the column called `name`, or the column count when there is none.
uint32_t ColumnIndex(const CTable& table, const char* name);

// Calls visit() with the cursor on every row of `table`, in walk order, whose column
// `column` holds `value` (compared as the cursor hands texts out). A text column is
// searched through the table's index of it (CTable::Locate), so a pass that asks once
// per object reads the table once, not once per object. kOk, kBreak, or the first
// result of visit() other than kOk.
template <typename Visit>
int ForEachRowWhere(CTable& table, const char* column, const std::string& value, Visit visit);

// The character sets and collations of the catalog, read once per pass.
class CharacterSets {
 public:
  // Reads RDB$CHARACTER_SETS and RDB$COLLATIONS; kOk or kBreak.
  int Load(CDatabase& db);
  // Catalog name of a character set or collation; nullptr when the catalog lacks it.
  const char* Name(int64_t charsetId) const;
  const char* CollationName(int64_t charsetId, int64_t collationId) const;
  int BytesPerCharacter(int64_t charsetId) const;
  // True when a character set of that catalog name was read.
  bool Contains(const std::string& name) const;

 private:
  std::map<int64_t, std::pair<std::string, int>> charsets_;
  std::map<std::pair<int64_t, int64_t>, std::string> collations_;
};

// The type text of a domain (CRdbFIELDS::GetTypeText): with a name, of the RDB$FIELDS
// row of that name (the cursor is moved there; -1 and the log line "Can't find field
// '%s' in RDB$FIELDS table!" when there is none), otherwise of the current row.
// kOk, kNotFound or kBreak.
int GetFieldTypeText(CDatabase& db, const CharacterSets& charsets, const std::string* cursorName,
                     std::string* text);

// The StoredType of the current RDB$FIELDS row.
StoredType StoredTypeOfField(CatalogRow& field, const CharacterSets& charsets);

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

// "ALTER DOMAIN <name> ADD CONSTRAINT\n\t<check>;\n", the check as stored
// (CHECK (VALUE > 0)).
std::string DomainCheckStatement(const std::string& cursorName, const std::string& checkSource);

template <typename Visit>
int ForEachRowWhere(CTable& table, const char* column, const std::string& value, Visit visit) {
  CatalogRow row(table);
  const int index = row.Column(column);
  const uint16_t type = index < 0 ? 0 : table.properties.columns[static_cast<size_t>(index)].typeCode;
  if ((type == kTypeChar || type == kTypeVarchar) && !value.empty() &&
      value.find('\0') == std::string::npos) {
    int found = table.Locate(static_cast<uint32_t>(index), value.c_str(), true);
    while (found == kOk) {
      if (const int r = visit(); r != kOk) return r;
      if (table.MoveNext(true) == kBreak) return kBreak;
      if (table.AtEnd()) return kOk;
      found = table.Locate(static_cast<uint32_t>(index), value.c_str(), false);
    }
    return found == kBreak ? kBreak : kOk;
  }
  for (int r = table.MoveFirst(true); r >= 0 && !table.AtEnd(); r = table.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    if (row.Text(column) != value) continue;
    if (const int v = visit(); v != kOk) return v;
  }
  return BreakRaised() ? kBreak : kOk;
}

}  // namespace script
