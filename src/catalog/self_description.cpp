#include "catalog/self_description.h"

#include <set>

#include "catalog/catalog.h"
#include "catalog/system_layout.h"
#include "log/log.h"
#include "ods/layout.h"
#include "plugin/run_state.h"

namespace catalog {
namespace {

// Longest CHAR or VARCHAR the engines store.
constexpr uint16_t kLongestText = 32765;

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
      return true;
    default:
      return false;
  }
}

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
  return (column.rdbType != kRdbText && column.rdbType != kRdbVarying) ||
         described->length == column.length;
}

bool NullAreaUnchanged(const RelationDescription* relation, const CSysTable& table) {
  if (relation == nullptr || !(OdsMajor >= 12 && OdsType == ods::kOdsTypeFirebird)) return true;
  return NullFlagBytes(relation->fieldCount) == table.properties.NullAreaSize();
}

const RelationDescription* Find(const CatalogDescription& description, const char* name) {
  const auto it = description.find(name);
  return it == description.end() ? nullptr : &it->second;
}

}  // namespace

int ReadCatalogDescription(CSysTable& relationFields, CSysTable& fields, CatalogDescription* out) {
  out->clear();
  std::set<std::string> systemNames;
  for (uint16_t id = kFirstSystemRelation; id < kFirstSystemRelation + kSystemTableCount; ++id)
    systemNames.insert(SystemTableDefOf(id)->name);

  // Relation, column and domain names of the system tables' columns.
  struct Row {
    std::string relation, field, domain;
  };
  std::vector<Row> rows;
  std::map<std::string, std::pair<uint16_t, uint16_t>> domains;  // name -> (type, length)
  int r = relationFields.MoveFirst(true);
  while (r >= 0 && !relationFields.AtEnd()) {
    if (BreakRaised()) return kBreak;
    std::string relation = relationFields.ReadText(1);
    if (systemNames.count(relation) != 0) {
      Row row{std::move(relation), relationFields.ReadText(0), relationFields.ReadText(2)};
      domains.emplace(row.domain, std::make_pair(uint16_t{0}, uint16_t{0}));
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
      if (fields.ReadInteger(8, &length) == kOk && fields.ReadInteger(10, &type) == kOk)
        it->second = {static_cast<uint16_t>(type), static_cast<uint16_t>(length)};
    }
    r = fields.MoveNext(true);
  }
  if (r == kBreak) return kBreak;

  for (const Row& row : rows) {
    RelationDescription& relation = (*out)[row.relation];
    const auto& domain = domains[row.domain];
    relation.columns.push_back({row.field, domain.first, domain.second});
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
    if (column.rdbType == described->rdbType && column.length == length) continue;
    gLog.Printf("%s.%s: type %u length %u in the catalog (built in: type %u length %u)",
                table.properties.name, column.name, described->rdbType, length, column.rdbType,
                column.length);
    column.rdbType = described->rdbType;
    column.length = length;
    column.typeCode = SystemTypeCode(column.rdbType);
    ++changed;
  }
  if (OdsMajor >= 12 && OdsType == ods::kOdsTypeFirebird && description.fieldCount > 0)
    table.properties.nullBytes = static_cast<int32_t>(NullFlagBytes(description.fieldCount));
  table.LayOut();
  return changed;
}

}  // namespace catalog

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
  for (CSysTable* table : tables_) {
    const auto it = description.find(table->properties.name);
    if (it != description.end()) changed += catalog::ApplyDescription(it->second, *table);
  }
  describedColumns = changed;
  gLog.Printf("System tables described by the catalog: %d columns corrected", changed);
  return changed;
}
