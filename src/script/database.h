// The recovery context of one run: the catalog plus the twelve script-generation
// passes that write the rebuild folder (runme.bat, runme.sh, database.sql and one
// script per kind of object and per table).
#pragma once
#include <string>

#include "catalog/catalog.h"
#include "platform/file.h"
#include "script/column_catalog.h"
#include "script/output.h"
#include "script/script_names.h"

class CDatabase : public CCatalog {
 public:
  CDatabase();
  ~CDatabase() override;

  // Writes runme.bat, runme.sh and database.sql and runs the twelve passes in run
  // order. -5, -3, -1000, or the result of the last pass.
  int CreateScripts();
  // Closes every system table and database file, and the batch files when a run
  // ended early.
  void Cleanup();

  virtual int CreateUDFs();
  virtual int CreateExceptions();
  virtual int CreateGenerators();
  virtual int CreateDomains();
  virtual int CreateTables();
  virtual int CreateIndices();
  virtual int CreateViews();
  virtual int CreateProcedures();
  virtual int CreateConstraints();
  virtual int CreateRoles();
  virtual int CreateGrants();
  virtual int CreateTriggers();

  // The table pass writes every user table through a CUserTable.
  CTable* NewUserTable() override;

  // runme.bat and runme.sh; every pass registers its scripts here (AddBatchLine or
  // StartScript).
  BatchFiles batchFiles;
  // database.sql, open only while CreateScripts writes it.
  platform::File masterScript;
  // File and folder names of the run; table scripts and blob folders claim theirs here.
  script::ScriptNames scriptNames;
  // Character sets, collations and array bounds of user columns, read once per run.
  script::ColumnCatalog columnCatalog;
  // Narrow name of the rebuilt database ("Recovered_<name><ext>"), set by CreateScripts.
  std::string databaseName;
};
