#include "catalog/catalog.h"

#include <cstring>
#include <map>
#include <string>

#include "log/log.h"
#include "ods/ods_version.h"
#include "run/run_state.h"

namespace {

// True when the table has at least one row to read: the cursor stands on a row
// after MoveFirst. A first slot that holds no row (a blob record, a back version)
// only moves the cursor on and does not make the table unreadable.
bool HasRows(CTable& table) {
  const int r = table.MoveFirst(true);
  return r >= 0 && !table.AtEnd();
}

// The tables that describe the user tables may be lost: the data pages still name
// their relations and the stored formats decode their records, so the run goes on.
void ReportEmpty(CTable& table) {
  if (HasRows(table)) return;
  gLog.Error((std::string(table.properties.name) +
              " has no readable row: the user tables are recovered from what else survives")
                 .c_str());
}

}  // namespace

CCatalog::CCatalog()
    : tables_{&m_RDB$DATABASE,
              &m_RDB$FIELDS,
              &m_RDB$INDEX_SEGMENTS,
              &m_RDB$INDICES,
              &m_RDB$RELATION_FIELDS,
              &m_RDB$RELATIONS,
              &m_RDB$VIEW_RELATIONS,
              &m_RDB$FORMATS,
              &m_RDB$SECURITY_CLASSES,
              &m_RDB$FILES,
              &m_RDB$TYPES,
              &m_RDB$TRIGGERS,
              &m_RDB$DEPENDENCIES,
              &m_RDB$FUNCTIONS,
              &m_RDB$FUNCTION_ARGUMENTS,
              &m_RDB$FILTERS,
              &m_RDB$TRIGGER_MESSAGES,
              &m_RDB$USER_PRIVILEGES,
              &m_RDB$TRANSACTIONS,
              &m_RDB$GENERATORS,
              &m_RDB$FIELD_DIMENSIONS,
              &m_RDB$RELATION_CONSTRAINTS,
              &m_RDB$REF_CONSTRAINTS,
              &m_RDB$CHECK_CONSTRAINTS,
              &m_RDB$LOG_FILES,
              &m_RDB$PROCEDURES,
              &m_RDB$PROCEDURE_PARAMETERS,
              &m_RDB$CHARACTER_SETS,
              &m_RDB$COLLATIONS,
              &m_RDB$EXCEPTIONS,
              &m_RDB$ROLES,
              &m_RDB$PACKAGES,
              &m_RDB$AUTH_MAPPING} {
  for (CSysTable* table : tables_) table->SetCatalog(this);
}

CCatalog::~CCatalog() { CloseSystemTables(); }

CSysTable* CCatalog::SystemTable(uint32_t relationId) {
  if (relationId >= catalog::kFirstSystemRelation &&
      relationId < catalog::kFirstSystemRelation + catalog::kSystemTableCount)
    return tables_[relationId - catalog::kFirstSystemRelation];
  for (size_t i = 0; i < catalog::kDescribedOnlyTableCount; ++i)
    if (catalog::kDescribedOnlyTables[i] == relationId) return tables_[catalog::kSystemTableCount + i];
  return nullptr;
}

void CCatalog::CloseSystemTables() {
  for (CSysTable* table : tables_) table->Close();
}

int CCatalog::OpenAllSystemTables(const char16_t* input, const char16_t* output) {
  inputPath = input != nullptr ? input : u"";
  outputPath = output != nullptr ? output : u"";
  // First: the donor may tell the version a damaged header no longer states.
  if (OpenDonor() == kBreak) return kBreak;

  const int opened = OpenFiles(inputPath);
  if (opened != kOk) return opened;
  if (CheckPageSize() != kOk) {
    CloseFiles();
    return kNoCatalog;
  }
  ScanPages();
  // Before any system table is read: an uncommitted change of the schema is not the
  // schema. RDB$PAGES itself is written by transaction 0.
  transactions.Load(*this, TransactionInventory::ListedPages(*this));
  if (OpenSystemTables() == kNoCatalog) return kNoCatalog;
  if (ApplyDonor() == kBreak) return kBreak;
  CheckSystemLayouts();
  gLog.Log("OpenAllSystemTables() done!");
  // Pages of the system tables before RDB$FILES may add files the headers lost.
  const size_t filesBefore = fileTable.size();
  std::map<uint32_t, size_t> systemPages;
  for (const auto& [relation, pages] : dataPageMap) {
    if (SystemTable(relation) != nullptr) systemPages[relation] = pages.size();
  }
  const int loaded = m_RDB$FILES.LoadFileTable(fileTable);
  if (loaded == kBreak) return kBreak;
  if (loaded == kOk) fileMapReady = true;
  if (fileTable.size() != filesBefore) {
    // The added files may hold pages of any table: the user tables take their page
    // lists later; a system table with pages there reads them again now.
    CollectRelationIds();
    for (const auto& [relation, pages] : dataPageMap) {
      CSysTable* table = SystemTable(relation);
      if (table == nullptr || pages.size() == systemPages[relation]) continue;
      gLog.Printf("%s has pages in the added files; it is read again", table->properties.name);
      if (table->Open(this) == kBreak) return kBreak;
    }
  }
  return kOk;
}

int CCatalog::CollectRelationIds() {
  relationIds.clear();
  if (dataPageMap.empty()) return kNoCatalog;
  for (const auto& entry : dataPageMap) relationIds.insert(static_cast<uint16_t>(entry.first));
  return kOk;
}

int CCatalog::OpenSystemTables() {
  gLog.Log("Opening system tables");
  if (CollectRelationIds() == kNoCatalog) return kNoCatalog;

  for (uint16_t id = catalog::kFirstSystemRelation;
       id < catalog::kFirstSystemRelation + catalog::kSystemTableCount; ++id) {
    CSysTable& table = *SystemTable(id);
    if (table.Open(this) == kReadFailed) {
      // The view relations' message has always named the member, not the table.
      const std::string message = std::string("Can`t read system table ") +
                                  (id == catalog::kRelViewRelations ? "m_" : "") +
                                  table.properties.name + "!";
      gLog.Error(message.c_str());
    }
    switch (id) {
      case catalog::kRelFields:
        ReportEmpty(table);
        gLog.Log("m_RDB$FIELDS was opened");
        break;
      case catalog::kRelIndices:
        gLog.Log("m_RDB$INDICES was opened");
        break;
      case catalog::kRelRelationFields:
        ReportEmpty(table);
        gLog.Log("m_RDB$RELATION_FIELDS was opened");
        // Both tables that describe the catalog are open: correct every system
        // table's layout before any of them is read.
        DescribeSystemTables();
        break;
      case catalog::kRelRelations:
        ReportEmpty(table);
        break;
      case catalog::kRelFiles:
        gLog.Log("m_RDB$FILES was opened");
        break;
      case catalog::kRelFunctions:
        gLog.Log("m_RDB$FUNCTIONS was opened");
        break;
      case catalog::kRelGenerators:
        gLog.Log("m_RDB$GENERATORS was opened");
        break;
      case catalog::kRelProcedureParameters:
        gLog.Log("m_RDB$PROCEDURE_PARAMETERS was opened");
        break;
      default:
        break;
    }
  }
  const int formats = LoadSystemFormats();
  if (formats != kOk) return formats;
  OpenDescribedOnlyTables();
  return kOk;
}

int CCatalog::LoadSystemFormats() {
  if (!ods::CurrentOds().systemFormatsStored) return kOk;
  for (uint16_t id = catalog::kFirstSystemRelation;
       id < catalog::kFirstSystemRelation + catalog::kSystemTableCount; ++id) {
    CSysTable& table = *SystemTable(id);
    // Collected apart: RDB$FORMATS may hold formats of its own.
    TableProperties found;
    std::memcpy(found.name, table.properties.name, sizeof found.name);
    if (m_RDB$FORMATS.GetTableFormat(id, found) == kBreak) return kBreak;
    if (found.formats.empty()) continue;
    gLog.Printf("%s: %u stored formats", table.properties.name, found.formatCount());
    table.properties.formats = std::move(found.formats);
    table.properties.formatsExact = true;
  }
  return kOk;
}

void CCatalog::OpenDescribedOnlyTables() {
  for (uint16_t id : catalog::kDescribedOnlyTables) {
    CSysTable& table = *SystemTable(id);
    // Without the catalog's description the table has no columns to read.
    if (table.properties.columns.empty()) continue;
    bool confirmed = false;
    for (int r = m_RDB$RELATIONS.MoveFirst(true); r >= 0 && !m_RDB$RELATIONS.AtEnd();
         r = m_RDB$RELATIONS.MoveNext(true)) {
      m_RDB$RELATIONS.FillRow();
      if (m_RDB$RELATIONS.RDB$RELATION_ID == id) {
        confirmed = std::string(m_RDB$RELATIONS.RDB$RELATION_NAME) == table.properties.name;
        break;
      }
    }
    if (!confirmed) {
      gLog.Printf("%s is not relation %u of this catalog: not read", table.properties.name, id);
      table.properties.columns.clear();
      continue;
    }
    table.Open(this);
  }
}

CTable* CCatalog::NewUserTable() { return new CTable(); }

std::unique_ptr<CTable> CCatalog::OpenUserTable(uint32_t relationId, TableDefinition* definition) {
  std::unique_ptr<CTable> table(NewUserTable());
  if (!table) return nullptr;
  const int r = m_RDB$RELATIONS.GetTableProperties(relationId, table->properties);
  if (r != kOk) {
    gLog.Printf("Error opening table %X", relationId);
    return nullptr;
  }
  if (definition != nullptr) {
    definition->relationId = relationId;
    definition->name = table->properties.name;
    if (DefinitionsFromDonor()) {
      definition->Raise(DefinitionSource::kDonor);
      definition->Note("names and columns from the donor's catalog");
    }
  }
  const bool userData = catalog::IsUserDataRelation(table->properties.systemFlag);
  if (userData && donorTables_.test(catalog::kRelRelationFields)) MatchDonorColumns(table->properties, definition);
  if (userData) ReconcileColumns(table->properties, definition);
  if (table->Open(this) != kOk) return nullptr;
  if (userData && ResolveFormats(*table, definition) == kBreak) return nullptr;
  return table;
}
