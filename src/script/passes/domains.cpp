/*
 * Reads the rows of system tables by column name and turns them into type texts, CREATE DOMAIN
 * statements and the script Domains.sql. A CatalogRow holds no row of its own: it reads the one
 * its table's cursor stands on, so a search or a walk moves the cursor first and the values are
 * read afterwards. The domain pass loads the character sets, walks RDB$FIELDS and writes the
 * user's domains through a PassScript. It leaves the domains that columns may use in
 * writtenDomains and the checks to add later in domainChecks. A break by the user is passed up as
 * kBreak, apart from rows that are merely not found.
 */
#include "script/passes/domains.h"

#include <algorithm>
#include <cstring>

#include "catalog/system_columns.h"
#include "log/log.h"
#include "ods/ods_version.h"
#include "platform/codepage.h"
#include "run/run_state.h"
#include "script/passes/database.h"
#include "script/text/output.h"
#include "script/text/source_text.h"
#include "script/text/sql_text.h"

namespace script {

// The result is a reference in both cases, so callers can walk it without a null check. Ids
// outside the catalog share one empty table per CDatabase.
CTable& SystemTable(CDatabase& db, uint16_t relationId) {
  if (CSysTable* table = db.SystemTable(relationId)) return *table;
  // An id outside the catalog: a table without pages, which every walk finds empty.
  return db.missingSystemTable;
}

// One character other than a digit after the prefix decides it: RDB$12 gives false, as an implicit
// column domain, while RDB$PAGES gives true. RDB$ alone gives false.
bool IsSystemDomainName(const std::string& name) {
  if (name.size() <= 4 || name.compare(0, 4, "RDB$") != 0) return false;
  return !std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Both tests are needed, because InterBase numbers its own on-disk structures 12 and higher too.
bool MetadataTextIsUtf8() {
  const ods::OdsVersion& version = ods::CurrentOds();
  // Older versions stored the bytes of the client's character set unchecked.
  return version.firebird && version.major >= 12;
}

// Can be called before each statement: the first call creates the script, later ones only tell
// whether it is open. The flag is set before the attempt, so a script that could not be created is
// not tried again.
int PassScript::Start() {
  if (started_) return file_.IsOpen() ? kOk : kWriteFailed;
  started_ = true;
  if (!utf8_ || !MetadataTextIsUtf8()) return StartScript(db_.batchFiles, fileName_, &file_);
  // Names, sources and comments are stored in UTF-8: the script connects in UTF8, or the
  // engine would take their non-ASCII bytes for characters of no character set.
  CreateOutputFile(platform::FromNarrow(fileName_), &file_);
  // This branch bypasses StartScript, so it has to register the script with the batch files
  // itself.
  AddBatchLine(db_.batchFiles, fileName_);
  // SET NAMES acts on the connection made after it, so it must stand before the connect line.
  if (WriteStatement(file_, "SET NAMES UTF8;\n") != kOk) return kWriteFailed;
  return WriteStatement(file_, ConnectLine);
}

// A failure is returned and also kept in the database object, so the run still ends as failed when
// a caller drops the result.
bool PassScript::Close() {
  if (file_.Close()) return true;
  db_.scriptWriteFailed = true;
  return false;
}

// Starts the script on demand, so a pass can write its first statement without calling Start.
int PassScript::Write(std::string_view statement) {
  if (const int r = Start(); r != kOk) return r;
  return WriteStatement(file_, statement);
}

// Empties both maps first, so a second load does not mix with the first. After kBreak the maps may
// be filled only in part.
int CharacterSets::Load(CDatabase& db) {
  charsets_.clear();
  collations_.clear();
  CTable& sets = SystemTable(db, catalog::kRelCharacterSets);
  CatalogRow set(sets);
  // A negative result ends the walk just as the end of the table does, and the rows read until
  // then are kept.
  for (int r = sets.MoveFirst(true); r >= 0 && !sets.AtEnd(); r = sets.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    const int64_t id = set.Number("RDB$CHARACTER_SET_ID", -1);
    if (id < 0 || charsets_.count(id)) continue;  // the first row of an id counts
    charsets_[id] = {set.Text("RDB$CHARACTER_SET_NAME"),
                     static_cast<int>(set.Number("RDB$BYTES_PER_CHARACTER", 0))};
  }
  CTable& collations = SystemTable(db, catalog::kRelCollations);
  CatalogRow collation(collations);
  for (int r = collations.MoveFirst(true); r >= 0 && !collations.AtEnd();
       r = collations.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    // Collation ids are counted within a character set, so id 1 occurs under several sets and only
    // the pair is unique. A missing id reads as -1 and the row is skipped below.
    const std::pair<int64_t, int64_t> key{collation.Number("RDB$CHARACTER_SET_ID", -1),
                                          collation.Number("RDB$COLLATION_ID", -1)};
    if (key.first < 0 || key.second < 0 || collations_.count(key)) continue;
    collations_[key] = collation.Text("RDB$COLLATION_NAME");
  }
  // A break raised inside the last cursor move ends the loop without passing the test in its body,
  // so it is asked for once more.
  return BreakRaised() ? kBreak : kOk;
}

// The pointer leads into the map and holds only until the next Load or the end of this object. An
// unknown id and an empty name both give nullptr.
const char* CharacterSets::Name(int64_t charsetId) const {
  auto it = charsets_.find(charsetId);
  return it == charsets_.end() || it->second.first.empty() ? nullptr : it->second.first.c_str();
}

// Same lifetime and same nullptr rule as Name; both ids must match.
const char* CharacterSets::CollationName(int64_t charsetId, int64_t collationId) const {
  auto it = collations_.find({charsetId, collationId});
  return it == collations_.end() || it->second.empty() ? nullptr : it->second.c_str();
}

// The map is keyed by id, so a name takes a scan. The comparison is exact, case included.
bool CharacterSets::Contains(const std::string& name) const {
  for (const auto& [id, charset] : charsets_)
    if (charset.first == name) return true;
  return false;
}

// 0 stands for an id that was not loaded as well as for a row without a value.
int CharacterSets::BytesPerCharacter(int64_t charsetId) const {
  auto it = charsets_.find(charsetId);
  return it == charsets_.end() ? 0 : it->second.second;
}

// Describes the row the cursor stands on. The width of a character comes from the loaded sets, not
// from the row, so Load must have run or bytesPerCharacter stays 0.
StoredType StoredTypeOfField(CatalogRow& field, const CharacterSets& charsets) {
  StoredType type;
  type.fieldType = static_cast<int>(field.Number("RDB$FIELD_TYPE"));
  type.subType = static_cast<int>(field.Number("RDB$FIELD_SUB_TYPE"));
  type.length = static_cast<int>(field.Number("RDB$FIELD_LENGTH"));
  type.scale = static_cast<int>(field.Number("RDB$FIELD_SCALE"));
  type.precision = static_cast<int>(field.Number("RDB$FIELD_PRECISION"));
  type.segmentLength = static_cast<int>(field.Number("RDB$SEGMENT_LENGTH"));
  type.charLength = static_cast<int>(field.Number("RDB$CHARACTER_LENGTH"));
  type.bytesPerCharacter = charsets.BytesPerCharacter(field.Number("RDB$CHARACTER_SET_ID"));
  return type;
}

CatalogRow::CatalogRow(CTable& table) : table_(table) {}

// Looked up by name on each call, since the position of a column differs between catalog versions.
// The index is the one that IsNull and GetField of the table take.
int CatalogRow::Column(const char* name) const {
  const std::vector<FieldInfo>& columns = table_.properties.columns;
  for (size_t i = 0; i < columns.size(); ++i)
    if (std::strcmp(columns[i].name, name) == 0) return static_cast<int>(i);
  return -1;
}

// A column the catalog does not have counts as null, so callers need no separate case for catalogs
// of other versions.
bool CatalogRow::IsNull(const char* name) const {
  const int column = Column(name);
  return column < 0 || table_.IsNull(static_cast<uint32_t>(column));
}

// An absent column, a null, a column of another type and a failed read all give an empty string,
// and the caller cannot tell them apart. The text ends at its first zero byte.
std::string CatalogRow::Text(const char* name) {
  const int column = Column(name);
  if (column < 0 || table_.IsNull(static_cast<uint32_t>(column))) return {};
  const FieldInfo& info = table_.properties.columns[column];
  if (info.typeCode != kTypeChar && info.typeCode != kTypeVarchar) return {};
  // The cursor ends every text it hands out: the buffer needs no clearing, only room.
  const size_t needed = 2 * static_cast<size_t>(info.length) + 16;
  // A column of 31 bytes gets 2 * 31 + 16 = 78: double the length because apostrophes come doubled
  // from the cursor, plus some spare. The buffer only grows, and is reused by later reads.
  if (value_.size() < needed) value_.resize(needed);
  value_[0] = 0;
  if (table_.GetField(static_cast<uint32_t>(column), value_.data()) != 0) return {};
  return reinterpret_cast<const char*>(value_.data());
}

// The column's type decides how many bytes are taken from the buffer. The fallback is returned for
// an absent column, a null, a type that is no number and a failed read.
int64_t CatalogRow::Number(const char* name, int64_t fallback) {
  const int column = Column(name);
  if (column < 0 || table_.IsNull(static_cast<uint32_t>(column))) return fallback;
  const FieldInfo& info = table_.properties.columns[column];
  switch (info.typeCode) {
    case kTypeSmallint:
    case kTypeInteger:
    case kTypeNumeric:
    case kTypeDecimal:
    case kTypeBigint:
    case kTypeBoolean:
      break;
    default:
      // A column of another type under this name (another engine's catalog) is no number;
      // its value would not fit the buffer of one.
      return fallback;
  }
  // 16 bytes hold the widest value read here, which has 8. Clearing them removes what an earlier
  // text left behind.
  value_.assign(16, 0);
  if (table_.GetField(static_cast<uint32_t>(column), value_.data()) != 0) return fallback;
  switch (info.typeCode) {
    case kTypeSmallint: {
      int16_t v;
      // Copied instead of cast, because a byte buffer promises no alignment for wider types.
      std::memcpy(&v, value_.data(), sizeof v);
      return v;
    }
    case kTypeInteger: {
      int32_t v;
      std::memcpy(&v, value_.data(), sizeof v);
      return v;
    }
    // All three are taken as 8-byte integers and no scale is applied: a stored 1.25 with scale -2
    // comes back as 125.
    case kTypeNumeric:
    case kTypeDecimal:
    case kTypeBigint: {
      int64_t v;
      std::memcpy(&v, value_.data(), sizeof v);
      return v;
    }
    case kTypeBoolean: return value_[0];
    default: return fallback;
  }
}

// Takes two steps: the field itself holds only an 8-byte blob id, which ReadBlob then follows to
// the content. The result is a copy, so it outlives the next read.
std::string CatalogRow::BlobText(const char* name) {
  const int column = Column(name);
  if (column < 0 || table_.IsNull(static_cast<uint32_t>(column))) return {};
  if (table_.properties.columns[column].typeCode != kTypeBlob) return {};
  uint8_t blobId[8] = {};
  if (table_.GetField(static_cast<uint32_t>(column), blobId) != 0) return {};
  const BlobData* blob = table_.ReadBlob(blobId);
  if (!blob) return {};
  // Every stored byte, zero bytes included: the source check refuses a text that a
  // script would cut.
  return std::string(blob->text(), blob->size());
}

// Takes a CHAR value straight from the record buffer in its full declared length, so zero bytes
// and trailing blanks survive, which Text would not guarantee.
std::string CatalogRow::Bytes(const char* name) {
  const int column = Column(name);
  if (column < 0 || table_.IsNull(static_cast<uint32_t>(column))) return {};
  const FieldInfo& info = table_.properties.columns[column];
  uint32_t position = 0;
  // The position is compared first because the subtraction is unsigned: with a record of 100 bytes
  // and position 120 it would wrap to a huge number and pass the length test.
  if (info.typeCode != kTypeChar || !table_.ValuePosition(info, &position) ||
      position > table_.RecordLength() || table_.RecordLength() - position < info.length)
    return {};
  return std::string(reinterpret_cast<const char*>(table_.RecordBuffer()) + position, info.length);
}

namespace {

// True when the rows of `table` are found by `name` through the index of column `column`.
bool IndexedByText(const CTable& table, uint32_t column, const std::string& name) {
  // Locate takes a zero-terminated string, so a name with a zero byte inside would be sought by
  // its first part only. Such names, and empty ones, go to the plain walk.
  const std::vector<FieldInfo>& columns = table.properties.columns;
  return column < columns.size() &&
         (columns[column].typeCode == kTypeChar || columns[column].typeCode == kTypeVarchar) && !name.empty() &&
         name.find('\0') == std::string::npos;
}

// Guards the vector against the past-the-end index that ColumnIndex returns for an absent column.
const char* ColumnName(const CTable& table, uint32_t column) {
  return column < table.properties.columns.size() ? table.properties.columns[column].name : "";
}

}  // namespace

// Returns the row's ordinal, counted from 0, or a negative code. On success the cursor stays on
// the found row, and callers read it through a CatalogRow right away.
int FindRowWhere(CTable& table, uint32_t column, const std::string& text) {
  if (IndexedByText(table, column, text)) {
    // The table's index of the column: one walk for all texts.
    uint32_t ordinal = 0;
    // Searches from the start of the table, whereas FindNextRowWhere passes false to go on from
    // the current row.
    const int found = table.Locate(column, text.c_str(), true, &ordinal);
    if (found == kBreak) return kBreak;
    if (found != kOk) return kNotFound;
    table.FillRow();  // the table's row fields describe the found row too
    return static_cast<int>(ordinal);
  }
  CatalogRow row(table);
  int ordinal = 0;
  for (int r = table.MoveFirst(true); r >= 0 && !table.AtEnd(); r = table.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    if (row.Text(ColumnName(table, column)) == text) {
      table.FillRow();
      return ordinal;
    }
    ++ordinal;
  }
  return BreakRaised() ? kBreak : kNotFound;
}

// Expects the cursor on the row of the previous match and steps past it first, or the same row
// would be found again. Success is 0 here, not an ordinal.
int FindNextRowWhere(CTable& table, uint32_t column, const std::string& text) {
  if (table.AtEnd()) return kNotFound;
  int r = table.MoveNext(true);
  if (r == kBreak) return kBreak;
  if (IndexedByText(table, column, text)) {
    if (table.AtEnd()) return kNotFound;
    const int found = table.Locate(column, text.c_str(), false);
    if (found == kBreak) return kBreak;
    if (found != kOk) return kNotFound;
    table.FillRow();
    return 0;
  }
  CatalogRow row(table);
  // The walk begins with the result of the step above, so the row just reached is tested too.
  for (; r >= 0 && !table.AtEnd(); r = table.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    if (row.Text(ColumnName(table, column)) == text) {
      table.FillRow();
      return 0;
    }
  }
  return BreakRaised() ? kBreak : kNotFound;
}

// Searches column 0, so it suits only tables whose first column is the name, as in RDB$FIELDS.
int FindRowByName(CTable& table, const std::string& cursorName) { return FindRowWhere(table, 0, cursorName); }

// Continues a search begun with FindRowByName on the same table.
int FindNextRowByName(CTable& table, const std::string& cursorName) {
  return FindNextRowWhere(table, 0, cursorName);
}

// An absent column gives the number of columns, one past the last index, so callers must compare
// with that and not with -1.
uint32_t ColumnIndex(const CTable& table, const char* name) {
  const std::vector<FieldInfo>& columns = table.properties.columns;
  for (uint32_t i = 0; i < columns.size(); ++i)
    if (std::strcmp(columns[i].name, name) == 0) return i;
  return static_cast<uint32_t>(columns.size());
}

// The parts are handed over in the order SQL wants them: type name, size, array bounds, character
// set.
std::string DomainTypeText(const StoredType& type, const std::vector<DimensionBounds>& bounds,
                           const char* charsetName) {
  return JoinTypeText(TypeNameText(type), TypeSizeText(type), ArrayBoundsText(bounds),
                      CharacterSetText(type, charsetName));
}

// SQL fixes the order of the clauses: default, NOT NULL, check, collation. The sources go in as
// they are, so they must bring their own keyword: type INTEGER with the source DEFAULT 0 and
// notNull gives AS INTEGER, DEFAULT 0, NOT NULL, each clause on its own line.
std::string DomainStatement(const std::string& cursorName, const std::string& typeText,
                            const DomainClauses& clauses) {
  std::string text = "CREATE DOMAIN " + QuoteCursorIdentifier(cursorName) + " AS " + typeText;
  if (!clauses.defaultSource.empty()) text += "\n\t" + clauses.defaultSource;
  if (clauses.notNull) text += "\n\tNOT NULL";
  if (!clauses.checkSource.empty()) text += "\n" + clauses.checkSource;
  if (!clauses.collation.empty()) text += "\n\tCOLLATE " + QuoteCursorIdentifier(clauses.collation);
  return text + ";\n";
}

// The domain must exist when this statement runs. The source brings its own CHECK keyword, as
// stored.
std::string DomainCheckStatement(const std::string& cursorName, const std::string& checkSource) {
  return "ALTER DOMAIN " + QuoteCursorIdentifier(cursorName) + " ADD CONSTRAINT\n\t" + checkSource +
         ";\n";
}

// With a name, the cursor of RDB$FIELDS is moved to that domain; with nullptr, the row it stands
// on is described and the cursor stays put. A caller that is walking RDB$FIELDS must therefore
// pass nullptr.
int GetFieldTypeText(CDatabase& db, const CharacterSets& charsets, const std::string* cursorName,
                     std::string* text) {
  CTable& fields = SystemTable(db, catalog::kRelFields);
  if (cursorName) {
    const int found = FindRowByName(fields, *cursorName);
    if (found == kBreak) return kBreak;
    if (found < 0) {
      gLog.Printf("Can't find field '%s' in RDB$FIELDS table!", cursorName->c_str());
      return kNotFound;
    }
  }
  CatalogRow field(fields);
  const std::string name = cursorName ? *cursorName : field.Text("RDB$FIELD_NAME");
  // A computed domain has no type text: the result is its name followed by the expression, or the
  // name alone when the expression cannot be written.
  if (const std::string computed = SqlConcatenation(field.BlobText("RDB$COMPUTED_SOURCE"));
      !computed.empty()) {
    std::string writable;
    *text = name;
    if (WritableSourceText(computed, kPlainTerminator, "Computed domain", name, &writable))
      *text += " " + writable;
    return kOk;
  }
  const StoredType type = StoredTypeOfField(field, charsets);
  const int64_t charsetId = field.Number("RDB$CHARACTER_SET_ID");
  const int64_t dimensionCount = field.Number("RDB$DIMENSIONS");

  // Array bounds of each dimension, from RDB$FIELD_DIMENSIONS.
  std::vector<DimensionBounds> bounds;
  if (dimensionCount < 1) {
    gLog.Log("Current field is not of array type. No bounds needed!");
  } else {
    // A dimension count no catalog holds (the engine allows 16) is cut there.
    bounds.resize(static_cast<size_t>(std::min<int64_t>(dimensionCount, 16)));
    CTable& dimensions = SystemTable(db, catalog::kRelFieldDimensions);
    CatalogRow dimension(dimensions);
    for (int r = dimensions.MoveFirst(true); r >= 0 && !dimensions.AtEnd();
         r = dimensions.MoveNext(true)) {
      if (BreakRaised()) break;
      // The rows of all arrays share this table in no assumed order, so each is matched by domain
      // name and placed by its own dimension number.
      if (dimension.Text("RDB$FIELD_NAME") != name) continue;
      const int64_t d = dimension.Number("RDB$DIMENSION", -1);
      // Dimensions count from 0: with two of them only 0 and 1 have a place, and a damaged number
      // must not write outside the vector.
      if (d < 0 || d >= static_cast<int64_t>(bounds.size())) continue;
      bounds[static_cast<size_t>(d)] =
          std::pair(static_cast<int32_t>(dimension.Number("RDB$LOWER_BOUND")),
                    static_cast<int32_t>(dimension.Number("RDB$UPPER_BOUND")));
    }
  }
  *text = DomainTypeText(type, bounds, charsets.Name(charsetId));
  // A break leaves the loop above early, so the text may then lack bounds; callers must heed
  // kBreak before using it.
  return BreakRaised() ? kBreak : kOk;
}

// Moves the cursor of RDB$FIELDS and loads the character sets on each call, so it must not run
// inside a walk of those tables.
int ComputedColumnText(CDatabase& db, const std::string& domainCursorName, std::string* type,
                       std::string* source) {
  CharacterSets charsets;
  if (charsets.Load(db) == kBreak) return kBreak;
  CTable& fields = SystemTable(db, catalog::kRelFields);
  const int found = FindRowByName(fields, domainCursorName);
  if (found == kBreak) return kBreak;
  if (found < 0) return kNotFound;
  CatalogRow field(fields);
  *source = SqlConcatenation(field.BlobText("RDB$COMPUTED_SOURCE"));
  // A domain without an expression is reported like a missing one, and type is left untouched.
  if (source->empty()) return kNotFound;
  *type = ColumnTypeText(StoredTypeOfField(field, charsets),
                         charsets.Name(field.Number("RDB$CHARACTER_SET_ID")));
  return kOk;
}

}  // namespace script

using script::CatalogRow;

// Both collections are emptied first, so nothing of an earlier run reaches the later passes. The
// script is started inside the loop, once the first user domain turns up.
int CDatabase::CreateDomains() {
  qyv_gl.SetStatusText("Creating Domains");
  writtenDomains.clear();
  domainChecks.clear();
  script::CharacterSets charsets;
  if (charsets.Load(*this) == kBreak) return kBreak;
  script::PassScript out(*this, "Domains.sql");
  CTable& fields = script::SystemTable(*this, catalog::kRelFields);
  CatalogRow field(fields);
  for (int r = fields.MoveFirst(true); r >= 0 && !fields.AtEnd(); r = fields.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    const std::string name = field.Text("RDB$FIELD_NAME");
    // The implicit domains of table columns (RDB$...) and the engine's own domains
    // (RDB$..., and in Firebird 3 also SEC$... and MON$..., all with a system flag),
    // which every new database has already. The domains of the query tool's relations
    // carry that relations' flag and are written like the user's own.
    if (name.empty() || name.compare(0, 4, "RDB$") == 0 ||
        !catalog::IsUserDataRelation(field.Number("RDB$SYSTEM_FLAG")))
      continue;
    if (const int started = out.Start(); started != kOk) return started;

    std::string typeText;
    // nullptr keeps the cursor of this walk in place. Without a name to search for, kNotFound
    // cannot come back, so a break is the only early end.
    const int typed = script::GetFieldTypeText(*this, charsets, nullptr, &typeText);
    if (typed == kBreak) return kBreak;
    script::DomainClauses clauses;
    const script::StoredType type = script::StoredTypeOfField(field, charsets);
    std::string defaultSource = field.BlobText("RDB$DEFAULT_SOURCE");
    // The second column is tried only when the first gives no text; where the catalog lacks it, it
    // reads as empty.
    if (defaultSource.empty()) defaultSource = field.BlobText("RDB$DEFAULT_SOURCER");
    if (!defaultSource.empty())
      script::WritableSourceText(defaultSource, script::kPlainTerminator, "Default of domain", name,
                                 &clauses.defaultSource);
    clauses.notNull = field.Number("RDB$NULL_FLAG") == 1;
    // The check is added once the tables hold their rows: it may read tables, and rows
    // the original holds are not refused by a check added after them.
    std::string checkSource;
    // The check is kept out of the clauses, so the CREATE DOMAIN statement carries none.
    if (const std::string stored = field.BlobText("RDB$VALIDATION_SOURCE"); !stored.empty())
      script::WritableSourceText(stored, script::kPlainTerminator, "Check of domain", name,
                                 &checkSource);
    // A collation other than the character set's default (id 0), for the types that
    // carry one; a collation missing from the catalog is left out.
    const int64_t collationId = field.Number("RDB$COLLATION_ID", -1);
    if (collationId > 0 && script::HasCharacterSet(type)) {
      if (const char* collation =
              charsets.CollationName(field.Number("RDB$CHARACTER_SET_ID"), collationId))
        clauses.collation = collation;
    }
    if (out.Write(script::DomainStatement(name, typeText, clauses)) != kOk) {
      out.Close();
      return kWriteFailed;
    }
    // Queued only after the domain's own statement was written, since ALTER DOMAIN needs the
    // domain.
    if (!checkSource.empty()) domainChecks.push_back(script::DomainCheckStatement(name, checkSource));
    // Columns are declared with the domain only when its definition can stand.
    if (typeText.compare(0, 7, "UNKNOWN") != 0 && field.BlobText("RDB$COMPUTED_SOURCE").empty())
      writtenDomains[name] = {clauses.notNull, clauses.defaultSource};
    // Counts the domains written, including those kept out of writtenDomains for an unknown type
    // or a computed source.
    ++qyv_gl.DomainCount;
  }
  // Buffered output may fail only when it is flushed at the close, so the pass succeeds only after
  // this.
  if (!out.Close()) return kWriteFailed;
  return BreakRaised() ? kBreak : kOk;
}
