// The recovery context of one run: the catalog plus the script-generation
// passes that write the rebuild folder (runme.bat, runme.sh, database.sql and one
// script per kind of object and per table).
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "platform/file.h"
#include "script/passes/column_catalog.h"
#include "script/passes/constraints.h"
#include "script/passes/creation_order.h"
#include "script/text/output.h"
#include "script/text/script_names.h"
#include "script/passes/table_kinds.h"

class CDatabase : public CCatalog {
 public:
  CDatabase();
  ~CDatabase() override;

  // Writes runme.bat, runme.sh and database.sql and runs the passes in run
  // order. -5, -3, -1000, or the result of the last pass.
  int CreateScripts();
  // Closes every system table and database file, and the batch files when a run
  // ended early.
  void Cleanup();

  virtual int CreateUDFs();
  virtual int CreateExceptions();
  virtual int CreateGenerators();
  virtual int CreateCollations();
  virtual int CreateCharacterSets();
  virtual int CreateDomains();
  virtual int CreateTables();
  virtual int CreateIndices();
  virtual int CreateViews();
  virtual int CreateProcedures();
  virtual int CreateConstraints();
  virtual int CreateRoles();
  virtual int CreateGrants();
  virtual int CreateComments();
  virtual int CreateMappings();
  virtual int CreateTriggers();
  // Drops the functions database.sql declared for the data scripts (rebuild_helpers.h).
  virtual int DropRebuildHelpers();

  // The table pass writes every user table through a CUserTable.
  CTable* NewUserTable() override;

  // runme.bat and runme.sh; every pass registers its scripts here (AddBatchLine or
  // StartScript).
  BatchFiles batchFiles;
  // database.sql, open only while CreateScripts writes it.
  script::OutputFile masterScript;
  // Finishes a table's full scripts beside the rows that follow; each table waits for it
  // before it ends.
  script::FileCloser fileCloser;
  // File and folder names of the run; table scripts and blob folders claim theirs here.
  script::ScriptNames scriptNames;
  // Character sets, collations and array bounds of user columns, read once per run.
  script::ColumnCatalog columnCatalog;
  // Kinds of the user tables and their identity columns, read once per run.
  script::TableCatalog tableCatalog;
  // Narrow name of the rebuilt database ("Recovered_<name><ext>"), set by CreateScripts.
  std::string databaseName;

  // What the passes of one run hand on to later passes; CreateScripts empties them.
  //
  // Domains that Domains.sql declares, by name as the cursor hands it out: the table
  // pass declares their columns with them. Written by the domain pass.
  std::map<std::string, script::DomainDefaults> writtenDomains;
  // The domains' checks (ALTER DOMAIN ... ADD CONSTRAINT), which the table pass writes
  // into DomainChecks.sql once the tables hold their rows.
  std::vector<std::string> domainChecks;
  // The statements that give computed columns their expressions, written by the table
  // pass into ComputedColumns.sql once every table exists.
  std::vector<std::string> computedColumns;
  // The RDB$INDICES rows behind key constraints, which the index pass leaves out.
  script::ConstraintIndexSet constraintIndices;
  // Views that read from stored procedures or call functions: the view pass leaves
  // them to the procedure pass.
  std::vector<script::OrderedObject> deferredViews;
  // Computed columns, domain checks, checks and expression indices that call routines
  // or read views (statements with their terminator; indices by name): the procedure
  // pass writes them once those exist.
  std::vector<script::OrderedObject> routineExpressions;
  // The raw names of those indices: a view whose PLAN names one waits for it.
  std::set<std::string> deferredIndexNames;
  // The raw names of the views and routines, which those expressions wait for.
  std::set<std::string> laterObjectNames;
  bool laterObjectNamesLoaded = false;
  // Grants to triggers and comments on triggers: the grant and comment passes leave
  // them to the trigger pass, which writes them once the triggers exist.
  std::vector<std::string> deferredTriggerGrants;
  // The procedure pass wrote the triggers of views (before the procedures' bodies).
  bool viewTriggersWritten = false;
  // Set when a script of a pass could not be written whole, which only its close
  // showed; CreateScripts then ends the run with kWriteFailed.
  bool scriptWriteFailed = false;
  // What a system table that the catalog lacks reads as: a table without pages.
  CTable missingSystemTable;
};
