/*
 * Turns values read through a catalog and values printed by isql into one common spelling, and
 * whole rows into sorted lines, so that equal data compares as equal strings. Opening a catalog
 * first sets the global version variables from the file's header, and only then constructs the
 * object. Log capture works on the global log, so captures must not overlap.
 */
#include "catalog_test_util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "log/log.h"
#include "ods/header_page.h"
#include "run/run_state.h"

namespace cattest {

std::unique_ptr<CCatalog> NewCatalog(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Zero-filled, so a missing or short file still hands over 1024 defined bytes.
  std::vector<uint8_t> header(1024, 0);
  in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
  ods::ReadOdsVersion(header.data(), header.size(), &OdsMajor, &OdsType, &OdsMinor);
  return std::make_unique<CCatalog>();
}

std::unique_ptr<CCatalog> OpenCatalog(const std::string& path, int* result) {
  auto catalog = NewCatalog(path);
  std::u16string wide(path.begin(), path.end());
  *result = catalog->OpenAllSystemTables(wide.c_str(), u"");
  return catalog;
}

std::string Undoubled(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    // Skips the second of a pair: a''b becomes a'b, four apostrophes become two, and a single one
    // stays.
    if (text[i] == '\'' && i + 1 < text.size() && text[i + 1] == '\'') ++i;
  }
  return out;
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

namespace {

std::string Real(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

}  // namespace

std::string SystemValueText(CSysTable& table, uint32_t column) {
  const FieldInfo& info = table.properties.columns[column];
  // Tested before NULL, so a NULL BLOB gives "" here as it does in EngineValueText.
  if (info.typeCode == kTypeBlob) return "";
  if (table.IsNull(column)) return "<null>";
  switch (info.typeCode) {
    case kTypeChar:
    case kTypeVarchar:
      return Undoubled(table.ReadText(column));
    case kTypeDouble: {
      uint8_t value[16] = {};
      double d = 0;
      // No number is spelled "?", so a failed read shows up as a mismatch.
      if (table.GetField(column, value) != kOk) return "?";
      std::memcpy(&d, value, 8);
      return Real(d);
    }
    case kTypeTimestamp:
      return "";
    default: {
      int64_t value = 0;
      if (table.ReadInteger(column, &value) != kOk) return "?";
      return std::to_string(value);
    }
  }
}

std::string EngineValueText(const FieldInfo& column, const std::string& engineText) {
  if (column.typeCode == kTypeBlob || column.typeCode == kTypeTimestamp) return "";
  if (engineText == "<null>") return engineText;
  // Parsing and printing again removes isql's own digits: 1.500000000000000 becomes 1.5, as on the
  // catalog's side.
  if (column.typeCode == kTypeDouble || column.typeCode == kTypeFloat)
    return Real(std::strtod(engineText.c_str(), nullptr));
  // isql pads CHAR values, and in list mode long VARCHAR values too; the cursor hands
  // both out without trailing blanks.
  if (column.typeCode == kTypeChar || column.typeCode == kTypeVarchar) return TrimRight(engineText);
  return engineText;
}

std::vector<std::string> SortedRows(std::vector<std::vector<std::string>> rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) {
    std::string joined;
    for (size_t i = 0; i < row.size(); ++i) joined += (i ? "|" : "") + row[i];
    out.push_back(joined);
  }
  // The order is that of text, "10|a" before "9|a"; duplicate rows stay, so their number is
  // compared too.
  std::sort(out.begin(), out.end());
  return out;
}

LogCapture::LogCapture(const std::string& path) : path_(path) {
  std::remove(path.c_str());
  gLog.Open(path.c_str(), true);
}

LogCapture::~LogCapture() { gLog.Close(); }

std::vector<std::string> LogCapture::Lines() const {
  // Opens the file separately from the log, so only lines already written out are seen.
  std::ifstream in(path_);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace cattest
