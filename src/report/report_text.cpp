/*
 * Builds the text report from a Model as one string. RenderText walks the model from top to
 * bottom: FileLine words the database figures, TableRow turns the figures of a table into cells,
 * and TextTable pads such cells into aligned columns. The full form goes on to page types, damaged
 * pages and transactions, while the short form stops after the tables. The helpers keep no state,
 * so the order of the appends in RenderText is the order of the output.
 */
#include "report/report_text.h"

#include <algorithm>
#include <vector>

namespace report {
namespace {

struct Column {
  const char* heading;
  bool right;
};

// A table of text cells with a heading row, padded to the widest cell of each column.
std::string TextTable(const std::vector<Column>& columns, const std::vector<std::vector<std::string>>& rows) {
  // Widths are settled over the headings and all rows before the first line is built, since a wide
  // cell found later would shift the columns of lines already made. Cells beyond the last column
  // are ignored.
  std::vector<size_t> widths;
  for (const Column& c : columns) widths.push_back(std::string(c.heading).size());
  for (const auto& row : rows)
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  auto line = [&](const std::vector<std::string>& cells) {
    std::string out;
    for (size_t i = 0; i < columns.size(); ++i) {
      // A row may have fewer cells than there are columns; the missing ones print as blanks.
      const std::string& cell = i < cells.size() ? cells[i] : std::string();
      const std::string fill(widths[i] - std::min(widths[i], cell.size()), ' ');
      if (i != 0) out += "  ";
      // A left-aligned last column gets no fill, so its lines carry no padding at the end.
      // Right-aligned, a 7 in a column of width 4 becomes three blanks and the 7.
      out += columns[i].right ? fill + cell : cell + (i + 1 < columns.size() ? fill : "");
    }
    return out + "\n";
  };
  std::vector<std::string> headings;
  for (const Column& c : columns) headings.push_back(c.heading);
  std::string out = line(headings);
  for (const auto& row : rows) out += line(row);
  return out;
}

std::string FileLine(const DatabaseFigures& d) {
  std::string text = "File:     " + Thousands(d.fileSize) + " bytes, " + Thousands(d.filePages) + " pages of " +
                     std::to_string(d.pageSize) + " bytes";
  // The figures after this point rest on the inventory, so without it the line ends here.
  if (!d.inventoryRead) return text + "; the page inventory could not be read\n";
  text += "; the page inventory has " + Thousands(d.impliedPages) + " pages in use (" +
          Thousands(d.impliedPages * d.pageSize) + " bytes)";
  if (d.blankPagesInUse != 0) text += ", " + Thousands(d.blankPagesInUse) + " of them blank";
  if (d.Cut()) text += ": THE FILE IS CUT";
  return text + "\n";
}

// The cells follow the order of kTableColumns, so the two must change together. Lost rows read
// "unknown" when pages were unreadable and none was read: 0 read and 12 unreadable gives
// "unknown", 1 read and 12 unreadable gives the estimate.
std::vector<std::string> TableRow(const TableFigures& t) {
  return {PlainName(t.name),
          Thousands(t.rowsRecovered),
          Thousands(t.rowsDamaged),
          t.pagesUnreadable != 0 && t.pagesRead == 0 ? "unknown" : Thousands(t.rowsLostEstimate),
          Thousands(t.pagesRead),
          Thousands(t.pagesUnreadable),
          Thousands(t.versionsNotTaken),
          Thousands(t.blobsIncomplete),
          DefinitionText(t.definition)};
}

const std::vector<Column> kTableColumns = {
    {"Table", false},     {"Rows", true},          {"Damaged", true},
    {"Lost (est.)", true}, {"Pages read", true},   {"Unreadable", true},
    {"Versions not taken", true}, {"Blobs incomplete", true}, {"Definition", false}};

}  // namespace

std::string Thousands(uint64_t n) {
  std::string digits = std::to_string(n);
  // Works from the right, so a new comma never moves a position still to be used: 1234567 becomes
  // 1234,567 at i = 7 and 1,234,567 at i = 4.
  for (size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
  return digits;
}

std::string PlainName(const std::string& name) {
  std::string plain;
  plain.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    plain += name[i];
    // Keeps the first apostrophe of a pair and skips the second: O''BRIEN gives O'BRIEN, and four
    // in a row give two. A single one stays.
    if (name[i] == '\'' && i + 1 < name.size() && name[i + 1] == '\'') ++i;
  }
  while (!plain.empty() && plain.back() == ' ') plain.pop_back();
  return plain;
}

std::string RenderText(const Model& model, bool whole) {
  const DatabaseFigures& d = model.database;
  std::string out;
  if (whole) {
    out += "Recovery report\n\nDatabase: " + d.path + "\n";
    if (!d.ods.empty()) out += "ODS:      " + d.ods + "\n";
  }
  if (whole) out += "Quality:  " + std::to_string(model.Quality()) + " (" + QualityText(model.Quality()) + ")\n";
  if (d.outcome != "complete") out += "Run:      " + d.outcome + "\n";
  out += FileLine(d);
  if (model.AnyLoss()) out += "Lost:     " + model.LossSummary() + "\n";
  for (const std::string& name : d.tablesNotFound) out += "Not found: the table " + name + " named by --tables\n";

  const std::vector<const TableFigures*> tables = model.UserTables();
  std::vector<std::vector<std::string>> rows;
  size_t whole_tables = 0;
  for (const TableFigures* t : tables) {
    // The short form only counts a table without loss; the sentence after the table accounts for
    // it.
    if (!whole && !t->Lost()) {
      ++whole_tables;
      continue;
    }
    rows.push_back(TableRow(*t));
  }
  out += "\n";
  if (!rows.empty()) out += TextTable(kTableColumns, rows);
  if (!whole) {
    if (whole_tables != 0)
      out += (rows.empty() ? "Every one of the " : "The other ") + Thousands(whole_tables) +
             " tables lost nothing (report.txt lists them all).\n";
    return out;
  }
  if (rows.empty()) out += "No user table.\n";

  out += "\nPages by type\n";
  std::vector<std::vector<std::string>> types;
  for (const auto& [type, count] : model.PagesByType()) types.push_back({PageTypeName(type), Thousands(count)});
  out += TextTable({{"Type", false}, {"Pages", true}}, types);

  out += "\nDamaged pages\n";
  if (model.DamagedPages().empty()) {
    out += "none\n";
  } else {
    std::vector<std::vector<std::string>> pages;
    for (const DamagedPage& p : model.DamagedPages()) {
      // The model caps the list; the rest appear only as a number below the table.
      if (pages.size() >= model.ListedDamagedPages()) break;
      // A page without an owner shows "-". An owner whose name comes out empty is shown by its
      // relation number instead, so the page can still be traced.
      const std::string owner = p.owner == kNoOwner ? "-" : PlainName(model.RelationName(p.owner));
      pages.push_back({std::to_string(p.page), PageTypeName(p.type),
                       owner.empty() ? "relation " + std::to_string(p.owner) : owner, DamageText(p.what)});
    }
    out += TextTable({{"Page", true}, {"Type", false}, {"Relation", false}, {"What was wrong", false}}, pages);
    if (pages.size() < model.DamagedPages().size())
      out += "(" + Thousands(model.DamagedPages().size() - pages.size()) + " more)\n";
  }

  out += "\nTransactions\n";
  if (!d.transactionsLoaded) {
    out += "The transaction inventory could not be read: every version counts as committed.\n";
  } else {
    out += "next " + Thousands(d.nextTransaction) + ", oldest interesting " + Thousands(d.oldestInteresting) +
           ", oldest active " + Thousands(d.oldestActive) + ", oldest snapshot " + Thousands(d.oldestSnapshot) +
           ", in limbo " + Thousands(d.limboTransactions) + "\n";
  }
  if (d.deltaPages != 0) out += "Delta pages: " + Thousands(d.deltaPages) + "\n";
  if (d.deltaMissing) out += "The delta file of the backup lock is missing.\n";
  return out;
}

}  // namespace report
