/*
 * Corrects the layouts of the system tables from what the catalog says about them, in two rounds.
 * The first round joins RDB$RELATION_FIELDS to RDB$FIELDS through the domain name, checks the
 * result against the layout that read it, and only then changes types, widths and null-flag areas.
 * The second round reads the same rows through the corrected layouts and appends further columns
 * only if both readings agree. The order matters because field ids and sub-types may sit at moved
 * offsets until the first round is done. A reading that fails a check leaves the layouts as they
 * stood before that round.
 */
#include "catalog/self_description.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>

#include "catalog/catalog.h"
#include "catalog/system_layout.h"
#include "log/log.h"
#include "ods/layout.h"
#include "ods/ods_version.h"
#include "run/run_state.h"

namespace catalog {
namespace {

// Longest CHAR or VARCHAR the engines store.
constexpr uint16_t kLongestText = 32765;

// The length is tested for text only, because the other types take a width that follows from the
// type. A text length of 0 or above 32765 makes the column unknown, so a damaged domain row cannot
// size a column.
bool KnownSystemType(uint16_t rdbType, uint16_t length) {
  switch (rdbType) {
    case kRdbText:
    case kRdbVarying:
      return length >= 1 && length <= kLongestText;
    case kRdbShort:
    case kRdbLong:
    case kRdbInt64:
    case kRdbFloat:
    case kRdbDouble:
    case kRdbDate:
    case kRdbTime:
    case kRdbTimestamp:
    case kRdbBlob:
    case kRdbOneByte:
    case kRdbBoolean:
    case kRdbInt128:
    case kRdbDecfloat16:
    case kRdbDecfloat34:
    case kRdbTimeTz:
    case kRdbTimestampTz:
      return true;
    default:
      return false;
  }
}

// The result points into the relation's own vector, so it holds only while that description is
// left unchanged. If a name occurs twice, the first one counts.
const DescribedColumn* FindColumn(const RelationDescription& relation, const char* name) {
  for (const DescribedColumn& column : relation.columns)
    if (column.name == name) return &column;
  return nullptr;
}

// The described type and length equal the column's.
bool Matches(const RelationDescription* relation, const FieldInfo& column) {
  if (relation == nullptr) return true;  // nothing said, nothing contradicted
  const DescribedColumn* described = FindColumn(*relation, column.name);
  if (described == nullptr) return true;
  if (described->rdbType != column.rdbType) return false;
  // A fixed-width type decodes the same whatever length its domain states, so a differing length
  // is a contradiction only for CHAR and VARCHAR.
  return (column.rdbType != kRdbText && column.rdbType != kRdbVarying) ||
         described->length == column.length;
}

// Where the null-flag area depends on the field count, another area size would move the columns
// behind it. The described count must therefore give the same number of bytes the table was read
// with. A relation without a description contradicts nothing.
bool NullAreaUnchanged(const RelationDescription* relation, const CSysTable& table) {
  if (relation == nullptr || !ods::CurrentOds().nullAreaByFieldCount) return true;
  return NullFlagBytes(relation->fieldCount) == table.properties.NullAreaSize();
}

const RelationDescription* Find(const CatalogDescription& description, const char* name) {
  const auto it = description.find(name);
  return it == description.end() ? nullptr : &it->second;
}

// Index of the table's column of that name, or -1.
int ColumnIndex(const CSysTable& table, const char* name) {
  const auto& columns = table.properties.columns;
  for (size_t i = 0; i < columns.size(); ++i)
    if (std::strcmp(columns[i].name, name) == 0) return static_cast<int>(i);
  return -1;
}

// The current row's value of column `index` (-1: none), or -1 when NULL or unreadable.
int32_t OptionalNumber(CSysTable& table, int index) {
  // ReadInteger gives 0 for a NULL, so IsNull is asked first to keep NULL apart from a real field
  // id or sub-type 0. Values outside 0 to 32767 also become -1, which leaves -1 free to mean "not
  // known".
  int64_t value = 0;
  if (index < 0 || table.IsNull(static_cast<uint32_t>(index)) ||
      table.ReadInteger(static_cast<uint32_t>(index), &value) != kOk || value < 0 ||
      value > INT16_MAX)
    return -1;
  return static_cast<int32_t>(value);
}

// The position found is also the field id the column must have, which AppendDescribedColumns
// relies on.
int BuiltInIndex(const SystemTableDef& definition, const std::string& name) {
  for (uint16_t i = 0; i < definition.columnCount; ++i)
    if (name == definition.columns[i].name) return i;
  return -1;
}

}  // namespace

// Works as a join in three steps: collect the rows of system relations and the domains they name,
// fill in those domains from RDB$FIELDS, then combine both in row order. A cursor error other than
// kBreak ends its pass, and the rows gathered until then are still used. After kBreak the output
// is empty.
int ReadCatalogDescription(CSysTable& relationFields, CSysTable& fields, CatalogDescription* out) {
  out->clear();
  std::set<std::string> systemNames;
  for (uint16_t id = kFirstSystemRelation; id < kFirstSystemRelation + kSystemTableCount; ++id)
    systemNames.insert(SystemTableDefOf(id)->name);
  for (uint16_t id : kDescribedOnlyTables) systemNames.insert(SystemTableDefOf(id)->name);

  // Relation, column and domain names of the system tables' columns.
  struct Row {
    std::string relation, field, domain;
    int32_t fieldId;
  };
  struct Domain {
    uint16_t rdbType = 0, length = 0;
    int32_t subType = -1;
  };
  std::vector<Row> rows;
  std::map<std::string, Domain> domains;
  // Both columns are looked up by name, and a layout without them gives index -1, which
  // OptionalNumber turns into -1 for each row.
  const int fieldIdColumn = ColumnIndex(relationFields, "RDB$FIELD_ID");
  const int subTypeColumn = ColumnIndex(fields, "RDB$FIELD_SUB_TYPE");
  int r = relationFields.MoveFirst(true);
  while (r >= 0 && !relationFields.AtEnd()) {
    if (BreakRaised()) return kBreak;
    std::string relation = relationFields.ReadText(1);
    if (systemNames.count(relation) != 0) {
      Row row{std::move(relation), relationFields.ReadText(0), relationFields.ReadText(2),
              OptionalNumber(relationFields, fieldIdColumn)};
      // The domain is entered with type 0 before its own row is seen, and that 0 remains if the
      // row never turns up. Many columns may share a domain, and emplace leaves an existing entry
      // alone. This must come before the push_back, which moves the row's strings away.
      domains.emplace(row.domain, Domain{});
      rows.push_back(std::move(row));
    }
    r = relationFields.MoveNext(true);
  }
  if (r == kBreak) return kBreak;

  r = fields.MoveFirst(true);
  while (r >= 0 && !fields.AtEnd()) {
    if (BreakRaised()) return kBreak;
    const auto it = domains.find(fields.ReadText(0));
    if (it != domains.end()) {
      int64_t length = 0, type = 0;
      // Type and length are taken together or not at all: if either cannot be read, the domain
      // keeps the type 0 it was entered with.
      if (fields.ReadInteger(8, &length) == kOk && fields.ReadInteger(10, &type) == kOk)
        it->second = {static_cast<uint16_t>(type), static_cast<uint16_t>(length),
                      OptionalNumber(fields, subTypeColumn)};
    }
    r = fields.MoveNext(true);
  }
  if (r == kBreak) return kBreak;

  for (const Row& row : rows) {
    RelationDescription& relation = (*out)[row.relation];
    const Domain& domain = domains[row.domain];
    relation.columns.push_back(
        {row.field, domain.rdbType, domain.length, domain.subType, row.fieldId});
    // Columns with a lost domain are counted too, since the null-flag area has a flag for each
    // field whether or not its type is known.
    ++relation.fieldCount;
  }
  return kOk;
}

bool DescriptionIsConsistent(const CatalogDescription& description, const CSysTable& relationFields,
                             const CSysTable& fields) {
  const RelationDescription* rf = Find(description, relationFields.properties.name);
  const RelationDescription* f = Find(description, fields.properties.name);
  const auto& rfColumns = relationFields.properties.columns;
  const auto& fColumns = fields.properties.columns;
  // These are the columns ReadCatalogDescription takes its names, lengths and types from, in the
  // two loops of this check. If they were misplaced, nothing else in the description could be
  // relied on. A column the description leaves out passes.
  for (uint32_t i : {0u, 1u, 2u})
    if (i < rfColumns.size() && !Matches(rf, rfColumns[i])) return false;
  for (uint32_t i : {0u, 8u, 10u})
    if (i < fColumns.size() && !Matches(f, fColumns[i])) return false;
  return NullAreaUnchanged(rf, relationFields) && NullAreaUnchanged(f, fields);
}

int ApplyDescription(const RelationDescription& description, CSysTable& table) {
  int changed = 0;
  for (FieldInfo& column : table.properties.columns) {
    const DescribedColumn* described = FindColumn(description, column.name);
    if (described == nullptr || !KnownSystemType(described->rdbType, described->length)) continue;
    // Fixed-width types take their natural width whatever length is stored.
    FieldInfo typed{};
    typed.rdbType = described->rdbType;
    typed.length = described->length;
    const uint16_t length = static_cast<uint16_t>(SystemValueWidth(typed));
    // The comparison uses the natural width, so a fixed-width column whose domain merely states
    // another length is neither logged nor counted as changed.
    if (column.rdbType == described->rdbType && column.length == length) continue;
    gLog.Printf("%s.%s: type %u length %u in the catalog (built in: type %u length %u)",
                table.properties.name, column.name, described->rdbType, length, column.rdbType,
                column.length);
    column.rdbType = described->rdbType;
    column.length = length;
    // The readers choose their decoding by typeCode, so it has to follow the new rdbType.
    column.typeCode = SystemTypeCode(column.rdbType);
    ++changed;
  }
  // The area size has to be set before LayOut, which places the columns behind it. LayOut runs
  // even when no column changed, because the area alone can move them.
  if (ods::CurrentOds().nullAreaByFieldCount && description.fieldCount > 0)
    table.properties.nullBytes = static_cast<int32_t>(NullFlagBytes(description.fieldCount));
  table.LayOut();
  return changed;
}

int AppendDescribedColumns(const RelationDescription& description, CSysTable& table) {
  const SystemTableDef& definition = table.definition();
  auto& columns = table.properties.columns;
  // Cutting back to the built-in count removes what an earlier call appended, so repeated calls do
  // not add the same columns twice.
  if (columns.size() > definition.columnCount) {
    columns.resize(definition.columnCount);
    table.LayOut();
  }
  if (columns.size() != definition.columnCount) return 0;  // not the built-in list

  std::vector<const DescribedColumn*> candidates;
  for (const DescribedColumn& column : description.columns) {
    // Known columns serve as a check on the ids: one that disagrees with its place in the list
    // rejects them all. New columns with an unreadable id are left out here, and the gap they
    // leave can end the additions below.
    const int builtIn = BuiltInIndex(definition, column.name);
    if (builtIn < 0) {
      if (column.fieldId >= 0) candidates.push_back(&column);
    } else if (column.fieldId >= 0 && column.fieldId != builtIn) {
      gLog.Printf("%s.%s has field id %d in the catalog, not %d: no columns appended",
                  table.properties.name, column.name.c_str(), column.fieldId, builtIn);
      return 0;
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const DescribedColumn* a, const DescribedColumn* b) {
                     return a->fieldId < b->fieldId;
                   });

  int added = 0;
  // Ids start at 0, so the first new id equals the built-in count. With 10 built-in columns and
  // new ids 10, 11 and 13, two columns are appended and the loop stops at 13, where 12 was
  // expected.
  int32_t expected = definition.columnCount;
  for (size_t i = 0; i < candidates.size(); ++i, ++expected) {
    const DescribedColumn& column = *candidates[i];
    const char* stop = nullptr;
    // A duplicate is noticed at its first occurrence by looking one candidate ahead, so neither of
    // the two columns is appended. This works because sorting has put equal ids side by side.
    if (column.fieldId != expected)
      stop = "a field id is missing";
    else if (i + 1 < candidates.size() && candidates[i + 1]->fieldId == expected)
      stop = "the field id is given twice";
    else if (!KnownSystemType(column.rdbType, column.length))
      stop = "its type is unknown";
    if (stop == nullptr) {
      // An unknown sub-type is -1 and is passed on as 0.
      columns.push_back(SystemColumnInfo(column.name.c_str(), column.rdbType, column.length,
                                         static_cast<uint16_t>(std::max(column.subType, 0))));
      // The column is added on trial, since only the new layout tells the record length. If that
      // is too long, the column is taken off and the table laid out again, which restores the
      // previous offsets.
      if (table.LayOut() > ods::kRecordCapacity) {
        columns.pop_back();
        table.LayOut();
        stop = "it would end beyond the longest record";
      }
    }
    if (stop != nullptr) {
      gLog.Printf("%s.%s and the columns after it are not appended: %s (field id %d expected)",
                  table.properties.name, column.name.c_str(), stop, expected);
      break;
    }
    ++added;
  }
  if (added > 0)
    gLog.Printf("%s: columns appended from the catalog: %d", table.properties.name, added);
  return added;
}

// Field ids and sub-types are left out of the comparison, because the first reading may have taken
// them from uncorrected offsets. Column order does count. With equal sizes and unique names,
// finding each name of one map in the other proves the same set of relations.
bool SameDescription(const CatalogDescription& first, const CatalogDescription& again) {
  if (first.size() != again.size()) return false;
  for (const auto& [name, relation] : first) {
    const RelationDescription* other = Find(again, name.c_str());
    if (other == nullptr || other->fieldCount != relation.fieldCount ||
        other->columns.size() != relation.columns.size())
      return false;
    for (size_t i = 0; i < relation.columns.size(); ++i) {
      const DescribedColumn& a = relation.columns[i];
      const DescribedColumn& b = other->columns[i];
      if (a.name != b.name || a.rdbType != b.rdbType || a.length != b.length) return false;
    }
  }
  return true;
}

}  // namespace catalog

// The result counts corrected columns only; appended ones are just logged. An interrupted second
// reading keeps the corrections already made.
int CCatalog::DescribeSystemTables() {
  catalog::CatalogDescription description;
  if (catalog::ReadCatalogDescription(m_RDB$RELATION_FIELDS, m_RDB$FIELDS, &description) != kOk)
    return 0;
  if (description.empty()) {
    gLog.Log("The catalog does not describe the system tables: built-in layouts kept");
    return 0;
  }
  if (!catalog::DescriptionIsConsistent(description, m_RDB$RELATION_FIELDS, m_RDB$FIELDS)) {
    gLog.Log(
        "The catalog's description of the system tables does not match the layout it was "
        "read with: built-in layouts kept");
    return 0;
  }
  int changed = 0;
  // Starts as true and is cleared by any gap found below: a table without a description, a column
  // of type 0, or a second reading that differs. The early returns above leave the flag untouched.
  selfDescriptionWhole_ = true;
  for (CSysTable* table : tables_) {
    const auto it = description.find(table->properties.name);
    // Tables beyond the numbered system range are corrected as well, but gaps in their
    // descriptions do not affect the flag.
    if (it != description.end()) changed += catalog::ApplyDescription(it->second, *table);
    // A system table the description misses, or a column whose domain it lost.
    if (table->properties.relationId >= catalog::kFirstSystemRelation + catalog::kSystemTableCount) continue;
    if (it == description.end()) {
      selfDescriptionWhole_ = false;
      continue;
    }
    for (const catalog::DescribedColumn& column : it->second.columns)
      if (column.rdbType == 0) selfDescriptionWhole_ = false;
  }
  describedColumns = changed;
  gLog.Printf("System tables described by the catalog: %d columns corrected", changed);

  // RDB$RELATION_FIELDS and RDB$FIELDS now have their own layouts: read again, with
  // the field ids and sub-types, and append the columns the built-in lists lack.
  catalog::CatalogDescription full;
  if (catalog::ReadCatalogDescription(m_RDB$RELATION_FIELDS, m_RDB$FIELDS, &full) != kOk)
    return changed;
  if (!catalog::SameDescription(description, full)) {
    selfDescriptionWhole_ = false;
    gLog.Log(
        "The catalog's description of the system tables reads differently with the "
        "corrected layouts: no columns appended");
    return changed;
  }
  int appended = 0;
  for (CSysTable* table : tables_) {
    const auto it = full.find(table->properties.name);
    if (it != full.end()) appended += catalog::AppendDescribedColumns(it->second, *table);
  }
  gLog.Printf("System tables described by the catalog: %d columns appended", appended);
  return changed;
}
