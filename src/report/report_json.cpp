/*
 * Builds the JSON report as text, without a document tree. Object and Array join values that are
 * already rendered, so RenderJson works from the inside out: tables, damaged pages, quality and
 * totals first, then the root that holds them. Each nested piece is told its depth when it is
 * made, which affects only the layout. Narrow text enters through Quoted, which converts it to
 * UTF-8 and hands it to JsonString; the HTML report uses JsonString too, for its script literals.
 */
#include "report/report_json.h"

#include <cstdio>

#include "platform/codepage.h"
#include "report/report_text.h"

namespace report {
namespace {

// A JSON string of narrow text (the code page of names and paths).
std::string Quoted(const std::string& narrow) { return JsonString(platform::ToUtf8(platform::FromNarrow(narrow))); }

// Members of one object, written in the order added.
class Object {
 public:
  // The indent is that of the closing brace, members stand two further in. The root has 0, its
  // direct members 2, and objects inside those or in a list 4.
  explicit Object(int indent) : indent_(indent) {}
  Object& Add(const char* key, const std::string& json) {
    // The key is written as it is, so it must need no escaping, and the value must already be
    // valid JSON. The comma goes before every member but the first, so none trails.
    text_ += (text_.empty() ? "" : ",") + std::string("\n") + std::string(indent_ + 2, ' ') + "\"" + key + "\": " + json;
    return *this;
  }
  Object& Number(const char* key, uint64_t n) { return Add(key, std::to_string(n)); }
  Object& Text(const char* key, const std::string& narrow) { return Add(key, Quoted(narrow)); }
  Object& Flag(const char* key, bool b) { return Add(key, b ? "true" : "false"); }
  // Renders the members added so far; a nested object has to be filled before its text is passed
  // to Add.
  std::string Json() const { return "{" + text_ + "\n" + std::string(indent_, ' ') + "}"; }

 private:
  int indent_;
  std::string text_;
};

// The items are rendered JSON and should have been built with an indent two deeper than this one,
// as only their first line is indented here.
std::string Array(const std::vector<std::string>& items, int indent) {
  if (items.empty()) return "[]";
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i)
    out += (i == 0 ? "\n" : ",\n") + std::string(indent + 2, ' ') + items[i];
  return out + "\n" + std::string(indent, ' ') + "]";
}

std::string NameList(const std::vector<std::string>& names) {
  std::string out = "[";
  for (size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : ", ") + Quoted(names[i]);
  return out + "]";
}

std::string DatabaseJson(const Model& model) {
  const DatabaseFigures& d = model.database;
  Object types(4);
  // The temporary name lives until the end of the statement, and Add copies it into the text.
  for (const auto& [type, count] : model.PagesByType()) types.Number(PageTypeName(type).c_str(), count);
  Object transactions(4);
  transactions.Flag("loaded", d.transactionsLoaded)
      .Number("next", d.nextTransaction)
      .Number("oldest_interesting", d.oldestInteresting)
      .Number("oldest_active", d.oldestActive)
      .Number("oldest_snapshot", d.oldestSnapshot)
      .Number("limbo", d.limboTransactions);
  Object o(2);
  // The implied size is a 64-bit product, so 1,000,000 pages of 8192 bytes give 8192000000 without
  // overflow. It is 0 when the implied page count is unknown.
  o.Text("path", d.path)
      .Text("ods", d.ods)
      .Number("page_size", d.pageSize)
      .Number("file_size", d.fileSize)
      .Number("file_pages", d.filePages)
      .Flag("inventory_read", d.inventoryRead)
      .Number("implied_pages", d.impliedPages)
      .Number("implied_size", d.impliedPages * d.pageSize)
      .Number("blank_pages_in_use", d.blankPagesInUse)
      .Flag("cut", d.Cut())
      .Add("pages_by_type", types.Json())
      .Add("transactions", transactions.Json())
      .Add("tables_not_found", NameList(d.tablesNotFound))
      .Number("delta_pages", d.deltaPages)
      .Flag("delta_missing", d.deltaMissing);
  return o.Json();
}

// The lost-row estimate is written as the plain figure, where the HTML table may say "unknown"; a
// reader can tell that case by unreadable pages next to 0 pages read.
std::string TableJson(const TableFigures& t) {
  Object o(4);
  o.Text("name", PlainName(t.name))
      .Number("relation_id", t.relationId)
      .Flag("written", t.written)
      .Text("definition", DefinitionText(t.definition))
      .Number("rows_recovered", t.rowsRecovered)
      .Number("rows_damaged", t.rowsDamaged)
      .Number("rows_left_out", t.rowsLeftOut)
      .Number("rows_lost_estimate", t.rowsLostEstimate)
      .Number("data_pages_read", t.pagesRead)
      .Number("data_pages_unreadable", t.pagesUnreadable)
      .Number("versions_not_taken", t.versionsNotTaken)
      .Number("blobs_incomplete", t.blobsIncomplete)
      .Flag("lost", t.Lost());
  return o.Json();
}

}  // namespace

// Angle brackets and the ampersand are escaped although JSON does not ask for it: a name holding a
// closing script tag then cannot end the script element of the HTML report.
std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  // Unsigned, because a UTF-8 byte from 0x80 up could be negative as plain char and would then
  // pass for a control character.
  for (const unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string RenderJson(const Model& model) {
  std::vector<std::string> tables;
  for (const TableFigures* t : model.UserTables()) tables.push_back(TableJson(*t));
  std::vector<std::string> pages;
  for (const DamagedPage& p : model.DamagedPages()) {
    // Only the list is capped: a file of 10 pages lists at most 4 * 10 + 256 = 296. The total
    // written at the end and the one in the totals still count every damaged page.
    if (pages.size() >= model.ListedDamagedPages()) break;
    Object o(4);
    o.Number("page", p.page).Text("type", PageTypeName(p.type));
    // Without an owner both members are left out, so the marker 0xFFFF never shows up as a
    // relation number.
    if (p.owner != kNoOwner) o.Number("relation_id", p.owner).Text("relation", PlainName(model.RelationName(p.owner)));
    o.Text("what", DamageText(p.what));
    pages.push_back(o.Json());
  }
  Object quality(2);
  quality.Number("level", static_cast<uint64_t>(model.Quality())).Text("text", QualityText(model.Quality()));
  Object totals(2);
  // The table count covers only the tables listed below, while the row and blob sums run over
  // every table of the model.
  totals.Number("tables", tables.size())
      .Number("rows_recovered", model.RowsRecovered())
      .Number("rows_damaged", model.RowsDamaged())
      .Number("rows_lost_estimate", model.RowsLostEstimate())
      .Number("blobs_incomplete", model.BlobsIncomplete())
      .Number("damaged_pages", model.DamagedPages().size());
  Object root(0);
  root.Number("schema", kJsonSchemaVersion)
      .Text("outcome", model.database.outcome)
      .Add("quality", quality.Json())
      .Flag("losses", model.AnyLoss())
      .Text("summary", model.LossSummary())
      .Add("database", DatabaseJson(model))
      .Add("totals", totals.Json())
      .Add("tables", Array(tables, 2))
      .Add("damaged_pages", Array(pages, 2))
      .Number("damaged_pages_total", model.DamagedPages().size());
  return root.Json() + "\n";
}

}  // namespace report
