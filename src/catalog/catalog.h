// The system catalog of one recovery: the database files and pages (CDatabasePages),
// the 31 system tables, and the analysis that opens them. The recovery context
// (CDatabase, script/database.h) derives from it and adds the passes that write the
// rebuild folder.
//
// Ownership: the catalog owns its system tables (members, in relation-id order) and,
// through CDatabasePages, the files and page maps. A user table made by OpenUserTable
// belongs to the caller.
#pragma once
#include <bitset>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalog/relation_sources.h"
#include "catalog/system_tables.h"
#include "ods/database_pages.h"

class CCatalog : public CDatabasePages {
 public:
  // OdsMajor and OdsType must be set before: the system tables' layouts depend on them.
  CCatalog();
  ~CCatalog() override;

  // The analysis: opens the input file and its continuation files, checks the page
  // size, scans every page, opens the 31 system tables in relation-id order and
  // completes the file table from RDB$FILES (files it names that the chain of the
  // headers did not reach are opened and scanned then, and a system table with pages
  // on them is read again). kOk; kReadFailed when the input file cannot be opened;
  // kNoCatalog when the page size is invalid, no data page was found or RDB$FIELDS,
  // RDB$RELATION_FIELDS or RDB$RELATIONS has no row; kBreak while the files are
  // opened or RDB$FILES completes them.
  virtual int OpenAllSystemTables(const char16_t* inputPath, const char16_t* outputPath);
  // Closes every system table in member order.
  void CloseSystemTables();

  // Fills relationIds from dataPageMap. kOk, or kNoCatalog when the scan found no
  // data page at all.
  int CollectRelationIds();
  // Opens the 31 system tables (the scan has run). kOk or kNoCatalog.
  int OpenSystemTables();
  // Versions that store the later formats of the system tables in RDB$FORMATS: hands
  // them to the system tables, whose rows of those formats are then read by them.
  int LoadSystemFormats();
  // Corrects the system tables' column types and lengths from the catalog's own
  // description of itself (RDB$RELATION_FIELDS and RDB$FIELDS); the number of columns
  // whose type or length changed.
  int DescribeSystemTables();

  // A new, empty table for the table pass to fill and write. The base version makes a
  // plain CTable, whose Create walks the rows and writes nothing; the script layer
  // returns its table writer. The caller owns the result.
  virtual CTable* NewUserTable();
  // A user table with its properties gathered from the catalog and opened; nullptr
  // when its properties cannot be gathered ("Error opening table %X") or it cannot be
  // opened.
  // The table's formats are checked against its records (ResolveFormats) and its
  // columns against its formats (ReconcileColumns); `definition`, when given, records
  // what was repaired.
  std::unique_ptr<CTable> OpenUserTable(uint32_t relationId, TableDefinition* definition = nullptr);
  // A relation that has data pages but no readable RDB$RELATIONS row (or whose columns
  // could not be read from the catalog): its name from the surviving sources, else
  // RELATION_<id>; its columns from RDB$RELATION_FIELDS by that name and from its
  // formats (F_<n> for fields no catalog row names). nullptr when nothing describes its
  // columns (logged; definition->undecodable set) or it cannot be opened.
  std::unique_ptr<CTable> OpenUnlistedTable(uint32_t relationId, TableDefinition* definition);

  // Where the latest stored format and the catalog disagree on a column's physical type,
  // or the catalog has no type for it, the format's type is used (logged), and fields of
  // the format that no catalog row names become columns F_<n>. The number of changes.
  int ReconcileColumns(TableProperties& props, TableDefinition* definition);
  // Checks every format number found in the table's first records against a sample of
  // them; a format that is missing or decodes them implausibly is replaced by the first
  // candidate that decodes them plausibly (the relation's other formats, the columns laid
  // out as the engine does); records no candidate decodes are not handed out (the
  // table's unreadableFormats). The table is open. kOk or kBreak.
  int ResolveFormats(CTable& table, TableDefinition* definition);
  // Columns taken from another copy of the database (the donor) may carry other field
  // ids than this file's (a restore numbers them anew). They are kept when every one
  // has the type the latest format stores for its field id; else, when the donor's
  // columns in position order have the types of the format's stored fields in field-id
  // order, they take those field ids; else they are dropped (the format's fields are
  // then written as F_<n>). Logged. False when they were dropped.
  bool MatchDonorColumns(TableProperties& props, TableDefinition* definition);
  // The name of an unlisted relation (see OpenUnlistedTable).
  std::string UnlistedRelationName(uint32_t relationId, const std::vector<TableFormat>& formats,
                                   TableDefinition* definition);

  // The user tables of the last table pass, in the order they were written, with the
  // source of each one's definition.
  const std::vector<TableDefinition>& TableDefinitions() const { return tableDefinitions; }
  // The written user table of that name (the cursor's form), or nullptr. Found through
  // an index by name that takes in the definitions added since the last call.
  const TableDefinition* WrittenTable(const std::string& name) const;
  // Empties tableDefinitions (and the index of WrittenTable) for a new table pass.
  void ClearTableDefinitions();
  // True when `columns` is not empty and the written table `table` has each of them:
  // a key or index over anything else comes from a damaged definition.
  bool HoldsColumns(const std::string& table, const std::vector<std::string>& columns) const;
  // Added to only (push_back), emptied with ClearTableDefinitions.
  std::vector<TableDefinition> tableDefinitions;

  // ---- the donor ----------------------------------------------------------------
  // Opens the donor database the host named (a catalog of its own, of the same
  // version; otherwise it is logged and not used). kOk or kBreak.
  int OpenDonor();
  // Gives every system table of the damaged file with fewer readable rows than the
  // donor's (except RDB$FORMATS, RDB$FILES and RDB$TRANSACTIONS) the donor's rows; when
  // RDB$FIELDS or RDB$RELATION_FIELDS was among them, lays every system table out as
  // the donor's. kOk or kBreak.
  int ApplyDonor();
  // Versions whose system tables are laid out by the engine's alignment: where the
  // catalog's description of itself is damaged (and no donor described them), a system
  // table whose records do not have the length of its layout cannot be read by it: its
  // rows are not handed out (logged), so no pass writes what misplaced bytes say.
  void CheckSystemLayouts();
  // True when RDB$RELATIONS, RDB$RELATION_FIELDS or RDB$FIELDS holds the donor's rows.
  bool DefinitionsFromDonor() const;
  // Appends the donor's formats of relation `relationId` when the donor's relation of
  // that id has the name `name`.
  void AddDonorFormats(uint32_t relationId, const std::string& name, std::vector<TableFormat>* out);

  // The system tables, in relation-id order.
  CRdbDATABASE m_RDB$DATABASE;
  CRdbFIELDS m_RDB$FIELDS;
  CRdbINDEX_SEGMENTS m_RDB$INDEX_SEGMENTS;
  CRdbINDICES m_RDB$INDICES;
  CRdbRELATION_FIELDS m_RDB$RELATION_FIELDS;
  CRdbRELATIONS m_RDB$RELATIONS;
  CRdbVIEW_RELATIONS m_RDB$VIEW_RELATIONS;
  CRdbFORMATS m_RDB$FORMATS;
  CRdbSECURITY_CLASSES m_RDB$SECURITY_CLASSES;
  CRdbFILES m_RDB$FILES;
  CRdbTYPES m_RDB$TYPES;
  CRdbTRIGGERS m_RDB$TRIGGERS;
  CRdbDEPENDENCIES m_RDB$DEPENDENCIES;
  CRdbFUNCTIONS m_RDB$FUNCTIONS;
  CRdbFUNCTION_ARGUMENTS m_RDB$FUNCTION_ARGUMENTS;
  CRdbFILTERS m_RDB$FILTERS;
  CRdbTRIGGER_MESSAGES m_RDB$TRIGGER_MESSAGES;
  CRdbUSER_PRIVILEGES m_RDB$USER_PRIVILEGES;
  CRdbTRANSACTIONS m_RDB$TRANSACTIONS;
  CRdbGENERATORS m_RDB$GENERATORS;
  CRdbFIELD_DIMENSIONS m_RDB$FIELD_DIMENSIONS;
  CRdbRELATION_CONSTRAINTS m_RDB$RELATION_CONSTRAINTS;
  CRdbREF_CONSTRAINTS m_RDB$REF_CONSTRAINTS;
  CRdbCHECK_CONSTRAINTS m_RDB$CHECK_CONSTRAINTS;
  CRdbLOG_FILES m_RDB$LOG_FILES;
  CRdbPROCEDURES m_RDB$PROCEDURES;
  CRdbPROCEDURE_PARAMETERS m_RDB$PROCEDURE_PARAMETERS;
  CRdbCHARACTER_SETS m_RDB$CHARACTER_SETS;
  CRdbCOLLATIONS m_RDB$COLLATIONS;
  CRdbEXCEPTIONS m_RDB$EXCEPTIONS;
  CRdbROLES m_RDB$ROLES;
  // Firebird 3 and later, read by column name only (CatalogRow): no current-row fields.
  CSysTable m_RDB$PACKAGES{catalog::kRelPackages};
  CSysTable m_RDB$AUTH_MAPPING{catalog::kRelAuthMapping};

  // The system table of relation id 1..31 (or of a table described only by the
  // catalog), or nullptr.
  CSysTable* SystemTable(uint32_t relationId);

  // The paths OpenAllSystemTables was given.
  std::u16string inputPath;
  std::u16string outputPath;
  // Relation ids for which the scan found data pages.
  std::set<uint16_t> relationIds;
  // Columns of system tables corrected from the catalog's own description.
  int describedColumns = 0;

 private:
  // Opens the tables described only by the catalog whose relation id RDB$RELATIONS
  // names as theirs.
  void OpenDescribedOnlyTables();

  CSysTable* tables_[catalog::kSystemTableCount + catalog::kDescribedOnlyTableCount];
  // The donor's catalog (destroyed before the tables that may read its file: declared
  // after them), whether this catalog opens one, and which system tables took its rows.
  std::unique_ptr<CCatalog> donor_;
  bool loadDonor_ = true;
  // The catalog described every system table, each column with its type.
  bool selfDescriptionWhole_ = false;
  std::bitset<64> donorTables_;
  // WrittenTable's index: the positions in tableDefinitions of each name, in order, for
  // the first `indexedDefinitions_` definitions.
  mutable std::unordered_map<std::string, std::vector<size_t>> definitionsByName_;
  mutable size_t indexedDefinitions_ = 0;
};
