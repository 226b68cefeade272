// Helpers of the catalog tests: opening a catalog on a database file the way the
// driver does, rendering decoded values as the engine's isql prints them, and
// reading the log.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"

namespace cattest {

// Sets OdsMajor/OdsType from the file's header (as the driver's probe does), then
// constructs a catalog. The catalog is not opened.
std::unique_ptr<CCatalog> NewCatalog(const std::string& path);
// NewCatalog, then OpenAllSystemTables; *result receives its result.
std::unique_ptr<CCatalog> OpenCatalog(const std::string& path, int* result);

// Undoes the doubling of apostrophes the cursor applies to texts.
std::string Undoubled(const std::string& text);
// isql's text for a CHAR value: trailing blanks removed.
std::string TrimRight(std::string text);

// The value of `column` of the table's current row as a comparable text: "<null>"
// for NULL, integers in decimal, texts undoubled, DOUBLE/FLOAT with 9 significant
// digits. BLOB columns give "" (not compared).
std::string SystemValueText(CSysTable& table, uint32_t column);
// The same for an engine value of that column (isql's text).
std::string EngineValueText(const FieldInfo& column, const std::string& engineText);

// Rows as one text each (values joined by '|'), sorted.
std::vector<std::string> SortedRows(std::vector<std::vector<std::string>> rows);

// Captures the log into a file of its own while alive.
class LogCapture {
 public:
  explicit LogCapture(const std::string& path);
  ~LogCapture();
  std::vector<std::string> Lines() const;

 private:
  std::string path_;
};

}  // namespace cattest
