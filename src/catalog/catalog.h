// The system catalog of one recovery: the 31 system tables and the analysis that
// opens them. (Skeleton: the catalog work fills in the members and operations.)
#pragma once
#include "ods/database_pages.h"

class CCatalog : public CDatabasePages {
 public:
  CCatalog();
  ~CCatalog() override;

  // Opens the database files, scans the pages and opens every system table.
  // 0 on success; any other value means no usable catalog.
  virtual int OpenAllSystemTables(const char16_t* inputPath, const char16_t* outputPath);
  // Closes every system table in member order.
  void CloseSystemTables();
};
