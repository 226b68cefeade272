// The table pass over RDB$RELATIONS and the discovery of a user table's properties:
// its name, columns (RDB$RELATION_FIELDS typed by RDB$FIELDS), stored formats and
// data pages.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "catalog/catalog.h"
#include "catalog/system_tables.h"
#include "log/log.h"
#include "ods/layout.h"
#include "ods/ods_version.h"
#include "report/recovery_model.h"
#include "run/run_state.h"

namespace {

// Create divides this share of the progress by the number of relations it expects, so 30 relations
// advance 3.0 per table written.
constexpr double kTablePassProgress = 90.0;


// Taking the array by reference fixes its length at 8 at compile time, which is the size of a blob
// id as ReadBlobId delivers it.
bool AllZero(const uint8_t (&bytes)[8]) {
  for (uint8_t b : bytes)
    if (b != 0) return false;
  return true;
}

// A NULL or unreadable integer column reads as 0.
int64_t IntegerOr0(CSysTable& table, uint32_t column) {
  int64_t value = 0;
  return table.ReadInteger(column, &value) == kOk ? value : 0;
}

}  // namespace

namespace {

// Relations that still have data pages after the pass over RDB$RELATIONS took theirs:
// user relations the catalog lost (or whose columns it could not give).
std::vector<uint32_t> UnlistedRelations(const CCatalog& catalog) {
  std::vector<uint32_t> ids;
  // Ids above 0xFFFF are skipped because relation ids are handled as 16-bit values in this pass.
  // An entry with an empty page list has nothing left to recover.
  for (const auto& entry : catalog.dataPageMap)
    if (entry.first >= ods::CurrentOds().firstUserRelation && entry.first <= 0xFFFF && !entry.second.empty())
      ids.push_back(entry.first);
  return ids;
}

}  // namespace

// Takes ownership of the table, which is destroyed on return. The Create result goes to *result
// before any early exit, while the return value says only whether the pass may go on. A break or
// kWriteFailed leaves before the table is counted or its definition recorded; any other failure of
// Create is still counted and recorded.
int CRdbRELATIONS::WriteTable(std::unique_ptr<CTable> table, TableDefinition& definition, int* result) {
  const int created = table->Create();
  *result = created;
  qyv_gl.StepProgress();
  if (BreakRaised()) return kBreak;
  if (created == kWriteFailed) return created;
  ++qyv_gl.TableCount;
  definition.name = table->properties.name;
  for (const FieldInfo& column : table->properties.columns)
    if (column.typeCode != kTypeNone) definition.columns.emplace_back(column.name);
  // Asked only after Create has run, and kept in the definition because both the log line here and
  // the report figures below use it.
  const uint64_t passedOver = table->RowsOfUnreadableFormats();
  if (passedOver != 0) {
    definition.rowsNotWritten = passedOver;
    gLog.Printf("Table %s: %llu rows of doubtful formats not written", table->properties.name,
                static_cast<unsigned long long>(passedOver));
  }
  if (definition.source != DefinitionSource::kCatalog || definition.formatDoubtful)
    gLog.Printf("Table %s (relation %u): definition %s%s%s", table->properties.name,
                definition.relationId, DefinitionSourceName(definition.source),
                definition.detail.empty() ? "" : ": ", definition.detail.c_str());
  // The report says where each table's definition came from.
  report::TableFigures& figures = report::Current().Table(definition.relationId);
  switch (definition.source) {
    case DefinitionSource::kCatalog: figures.definition = report::Definition::kCatalog; break;
    case DefinitionSource::kRepaired: figures.definition = report::Definition::kRepaired; break;
    case DefinitionSource::kDonor: figures.definition = report::Definition::kDonor; break;
    case DefinitionSource::kInferred: figures.definition = report::Definition::kInferred; break;
  }
  // Rows of a format that no candidate decodes were not written: lost.
  figures.rowsDamaged += definition.rowsNotWritten;
  figures.rowsLeftOut += definition.rowsNotWritten;
  // This must stay the last use of the definition: the move leaves the caller's object without
  // usable contents, and the report lookup above needs its relationId.
  catalog()->tableDefinitions.push_back(std::move(definition));
  return kOk;
}

int CRdbRELATIONS::Create() {
  gLog.Log("CRdbRELATIONS::Create(): in");
  qyv_gl.SetStatusText("Recovering data");
  CCatalog* owner = catalog();
  if (owner == nullptr) return kNoCatalog;
  // Drops the definitions of an earlier run, since WriteTable only appends to the list.
  owner->ClearTableDefinitions();

  // The first of two walks only counts relations, so that the progress step is known before any
  // table is written. An empty RDB$RELATIONS does not end the method: with atEnd set both walks
  // are skipped, and the tables come from the data pages through UnlistedRelations.
  int r = MoveFirst(true);
  if (r == kBreak) return kBreak;
  if (r < 0 || atEnd) gLog.Printf("CRdbRELATIONS::Create(): RDB$RELATIONS has no readable row");
  uint32_t userRelations = 0;
  while (!atEnd) {
    if (BreakRaised()) return kBreak;
    // Relations from the version's first user relation on (the progress counts them).
    if (static_cast<uint16_t>(IntegerOr0(*this, kRelationId)) >= ods::CurrentOds().firstUserRelation)
      ++userRelations;
    if (MoveNext(true) == kBreak) return kBreak;
  }
  // With no user relation in the catalog, the progress is shared among the relations known only by
  // their data pages. At this point no table has been opened yet, so the list holds all of them.
  if (userRelations == 0) userRelations = static_cast<uint32_t>(UnlistedRelations(*owner).size());
  qyv_gl.ProgressStep =
      static_cast<float>(kTablePassProgress / (userRelations == 0 ? 1 : userRelations));

  int result = kOk;
  r = MoveFirst(true);
  if (r == kBreak) return kBreak;
  while (!atEnd) {
    if (BreakRaised()) return kBreak;
    const uint16_t id = static_cast<uint16_t>(IntegerOr0(*this, kRelationId));
    uint8_t viewSource[8];
    ReadBlobId(kViewSource, viewSource);
    // A NULL or unreadable id reads as 0 and is passed over. A blob id with a non-zero byte means
    // the row has view source, so it describes a view and has no rows of its own to write.
    if (id != 0 && AllZero(viewSource)) {
      gLog.Printf("Found table with ID = %X. Trying to open", id);
      // GetTableProperties finds the row again with Locate, which moves this cursor.
      const Position position = SavePosition();
      TableDefinition definition;
      std::unique_ptr<CTable> table = owner->OpenUserTable(id, &definition);
      if (table && catalog::IsUserDataRelation(table->properties.systemFlag) &&
          TableSelected(table->properties.name)) {
        const int written = WriteTable(std::move(table), definition, &result);
        // Leaving without restoring the cursor is fine here, because any result but kOk ends the
        // pass.
        if (written != kOk) return written;
      }
      table.reset();
      // Without this, MoveNext would go on from wherever Locate left the cursor, and relations
      // could be skipped or visited twice.
      RestorePosition(position);
      if (BreakRaised()) return kBreak;
    }
    if (MoveNext(true) == kBreak) return kBreak;
  }
  // The relations whose data pages no RDB$RELATIONS row claimed.
  for (uint32_t id : UnlistedRelations(*owner)) {
    if (BreakRaised()) return kBreak;
    TableDefinition definition;
    definition.relationId = id;
    std::unique_ptr<CTable> table = owner->OpenUnlistedTable(id, &definition);
    if (BreakRaised()) return kBreak;
    // A relation that could not be opened is recorded only when marked undecodable, so it still
    // appears among the definitions although nothing was written for it.
    if (!table) {
      if (definition.undecodable) owner->tableDefinitions.push_back(std::move(definition));
      continue;
    }
    const int written = WriteTable(std::move(table), definition, &result);
    if (written != kOk) return written;
  }
  // Each WriteTable overwrites the result, so a failure other than kWriteFailed in one table is
  // hidden when a later table succeeds.
  return result;
}

int CRdbRELATIONS::GetTableProperties(uint32_t relationId, TableProperties& props) {
  gLog.Printf("CRdbRELATIONS::GetTableProperties START");
  CCatalog* owner = catalog();
  // Little-endian and zero-extended, the key compares with the column whatever its
  // integer width.
  uint8_t key[16] = {};
  ods::Put64(key, relationId);
  int r = Locate(kRelationId, key, true);
  if (r != kOk || owner == nullptr) {
    gLog.Printf("CRdbRELATIONS::GetTableProperties END");
    return r != kOk ? r : kNoCatalog;
  }
  const std::string name = ReadText(kRelationName);
  gLog.Printf("Table name is %s", name.c_str());
  if (name.size() >= sizeof props.name)
    gLog.Printf("CRdbRELATIONS::GetTableProperties: name %s cut to %u bytes", name.c_str(),
                static_cast<unsigned>(sizeof props.name - 1));
  // Clearing the whole array and copying at most one byte less than its size keeps the name
  // terminated even when it is cut.
  std::memset(props.name, 0, sizeof props.name);
  std::memcpy(props.name, name.data(), std::min(name.size(), sizeof props.name - 1));
  props.relationId = relationId;
  props.systemFlag = 0;
  props.systemFlag = static_cast<int32_t>(IntegerOr0(*this, kSystemFlag));

  // The lookup gets the full name, not props.name: a cut name would match no row of
  // RDB$RELATION_FIELDS.
  const int e =
      owner->m_RDB$RELATION_FIELDS.GetFieldsInfo(name.c_str(), props, owner->m_RDB$FIELDS);
  if (BreakRaised()) return kBreak;
  if (e != kOk) return e;
  r = owner->m_RDB$FORMATS.GetTableFormat(relationId, props);
  if (BreakRaised()) return kBreak;
  // The block list is filled even when GetTableFormat did not return kOk; that result is handed
  // back only at the end.
  owner->GetTableBlks(relationId, props);
  if (BreakRaised()) return kBreak;
  gLog.Printf("CRdbRELATIONS::GetTableProperties END");
  return r;
}

int CRdbRELATION_FIELDS::GetFieldsInfo(const char* tableName, TableProperties& props,
                                       CRdbFIELDS& domains) {
  gLog.Printf("CRdbRELATION_FIELDS::GetFieldsInfo (%s)", tableName);
  // This probe tells an empty RDB$RELATION_FIELDS (kNoCatalog) from one that merely lacks this
  // table, which the Locate below reports.
  int r = MoveFirst(true);
  if (r == kBreak) return kBreak;
  if (r < 0 || atEnd) {
    gLog.Printf("Error in CRdbRELATION_FIELDS. DataStream is not opened.");
    return kNoCatalog;
  }
  r = Locate(kRelationName, tableName, true);
  if (r != kOk) {
    gLog.Printf("Error, there is no specified field in the RDB$RELATION_FIELDS");
    gLog.Printf("CRdbRELATION_FIELDS::GetFieldsInfo (%s) END", tableName);
    return r;
  }
  // Cleared only once a row is found, so a failed lookup leaves the earlier columns in place.
  props.columns.clear();
  for (;;) {
    if (BreakRaised()) return kBreak;
    FieldInfo column{};
    ReadText(kFieldName, column.name, sizeof column.name);
    ReadText(kFieldSource, column.domain, sizeof column.domain);
    column.position = static_cast<uint16_t>(IntegerOr0(*this, kFieldPosition));
    // A NULL position reads as 0 above; this flag keeps it apart from a real position 0 when the
    // columns are sorted.
    column.unpositioned = IsNull(kFieldPosition) ? 1 : 0;
    column.fieldId = static_cast<uint16_t>(IntegerOr0(*this, kFieldId));
    column.notNull = static_cast<uint16_t>(IntegerOr0(*this, kNullFlag));
    gLog.Printf("\t fld_id = 0x%02X pos = 0x%04X domain = {%s} name = {%s} nullable = {%d}",
                column.fieldId, column.position, column.domain, column.name, column.notNull);
    if (const BlobData* source = ReadBlobColumn(kDefaultSource); source != nullptr) {
      column.defaultSource.assign(source->text(), source->size());
    }
    // The ordinal is the column's place in row order and survives the sort: the third row keeps 2
    // even if its position moves it to the front.
    column.ordinal = static_cast<uint32_t>(props.columns.size());
    // A missing domain does not drop the column. It is appended without the domain's type details,
    // so later ordinals do not shift.
    if (domains.FillDomainInfo(column.domain, column) != kOk) {
      if (BreakRaised()) return kBreak;
      gLog.ErrorValue("Error reading field information for table", tableName);
    }
    props.columns.push_back(column);

    // Step off the matched row first, then let Locate continue from there; passing true would
    // restart the search and find the first row again.
    if (MoveNext(true) == kBreak) return kBreak;
    r = Locate(kRelationName, tableName, false);
    if (r == kBreak) return kBreak;
    if (r != kOk) break;
  }
  // Columns without a position (defined in the older data language) come first, by
  // name, as isql lists them; the engine's own SELECT * takes them as its plan goes.
  std::stable_sort(props.columns.begin(), props.columns.end(), [](const FieldInfo& a, const FieldInfo& b) {
    // Rows with positions 1, NULL (name B), 0, NULL (name A) end up as A, B, 0, 1. Equal positions
    // keep their row order because the sort is stable.
    if (a.unpositioned != b.unpositioned) return a.unpositioned > b.unpositioned;
    if (a.unpositioned) return std::strcmp(a.name, b.name) < 0;
    return a.position < b.position;
  });
  gLog.Printf("CRdbRELATION_FIELDS::GetFieldsInfo (%s) END", tableName);
  return kOk;
}

int CRdbFIELDS::FillDomainInfo(const char* domain, FieldInfo& column) {
  // On failure nothing in the column has been changed yet, so the caller keeps the values it
  // passed in.
  const int r = Locate(kFieldName, domain, true);
  if (r != kOk) {
    if (r != kBreak)
      gLog.Printf("Error, where is no specified field (%s) in the RDB$FIELDS", domain);
    return r;
  }
  column.computed = IsNull(kComputedSource) ? 0 : 1;
  column.scale = static_cast<int16_t>(IntegerOr0(*this, kFieldScale));
  // A NULL precision reads as 0, and the check below then raises it: scale -2 gives 2. Precision 9
  // with scale -2 stays 9.
  column.precision = static_cast<uint16_t>(IntegerOr0(*this, kFieldPrecision));
  // A NUMERIC stored without its precision still has its scale's digits.
  if (-column.scale > static_cast<int>(column.precision))
    column.precision = static_cast<uint16_t>(column.precision - column.scale);
  column.rdbType = static_cast<uint16_t>(IntegerOr0(*this, kFieldType));
  if (column.rdbType == kRdbBlob) {
    column.length = static_cast<uint16_t>(IntegerOr0(*this, kSegmentLength));
    column.charLength = 8;
  } else {
    column.length = static_cast<uint16_t>(IntegerOr0(*this, kFieldLength));
    const uint16_t characters = static_cast<uint16_t>(IntegerOr0(*this, kCharacterLength));
    // Without a stored character length the byte length stands in, so a column of length 40 gets
    // 40.
    column.charLength = characters != 0 ? characters : column.length;
  }
  column.subType = static_cast<uint16_t>(IntegerOr0(*this, kFieldSubType));
  // Runs last because the type, scale, length and sub-type must be set by then. It supplies the
  // type code, and WriteTable leaves columns with kTypeNone out of the definition.
  CTable::KindOfType(column);
  return kOk;
}
