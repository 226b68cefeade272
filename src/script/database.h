// The recovery context of one run: the catalog plus the twelve script-generation
// passes that write the rebuild folder.
#pragma once
#include "catalog/catalog.h"

class CDatabase : public CCatalog {
 public:
  CDatabase();
  ~CDatabase() override;

  // Writes runme.bat and database.sql and runs the twelve passes in run order.
  // -5, -3, -1000, or the result of the last pass.
  int CreateScripts();
  // Closes every system table and database file.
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
};
