/*
 * Collects what a recovery learns about pages and tables, then judges the result. During the run,
 * notes of owners and damage go into the page cells and the damage list under one lock, while row
 * and blob events add to the figures of their table, which are changed without that lock. Finish
 * comes after these notes: it derives pages read and lost per table, estimates lost rows, sets the
 * quality level and logs the damaged pages. LossSummary words the same figures as one line, so its
 * row estimate is meaningful only after Finish. Reset empties the model for another run.
 */
#include "report/recovery_model.h"

#include <mutex>

#include <algorithm>

#include "log/log.h"
#include "report/report_text.h"

namespace report {
namespace {

// The one instance that Current hands out, so its callers share the same state.
Model gModel;

// Page types of every version (see ods/layout.h), by name.
const char* const kTypeNames[] = {"blank",  "header", "inventory", "transactions", "pointer",
                                  "data",  "index root", "index",  "blob",         "generator",
                                  "scn",   "blob pointer", "blob records", "type 13", "secondary list"};

}  // namespace

Model& Current() { return gModel; }

// The switch has no default, so a compiler that warns about unhandled enumerators points to a new
// Damage value without text.
const char* DamageText(Damage damage) {
  switch (damage) {
    case Damage::kNone: return "";
    case Damage::kUnknownType: return "unknown page type (the page inventory has it in use)";
    case Damage::kNotData: return "listed as a data page, holds a page of another type";
    case Damage::kOtherRelation: return "listed as a data page, holds a data page of another relation";
    case Damage::kBeyondEnd: return "beyond the end of the file";
    case Damage::kDuplicate: return "a second data page with the sequence of another";
    case Damage::kBadSlots: return "slots point outside the page or into other records";
    case Damage::kUnreadable: return "cannot be read";
    case Damage::kBlobPage: return "a page of a blob that does not hold that blob's data";
    case Damage::kInventory: return "page inventory page that cannot be read as one";
    case Damage::kBadPointer: return "lists data pages beyond every page in use";
    case Damage::kHeader: return "the header page is damaged (its type or page size)";
  }
  return "";
}

std::string PageTypeName(uint8_t type) {
  // The type number is the index, so the order of the names matters: 5 is "data", the type Finish
  // counts as data pages. Numbers past the table show as "missing" or as the bare number.
  if (type < sizeof kTypeNames / sizeof kTypeNames[0]) return kTypeNames[type];
  if (type == kMissingPage) return "missing";
  return "type " + std::to_string(type);
}

const char* DefinitionText(Definition definition) {
  switch (definition) {
    case Definition::kCatalog: return "catalog";
    case Definition::kRepaired: return "repaired";
    case Definition::kDonor: return "donor";
    case Definition::kInferred: return "inferred";
  }
  return "catalog";
}

const char* QualityText(int level) {
  switch (level) {
    case kQualityWhole: return "nothing damaged was found, nothing lost";
    case kQualityMinorLoss: return "damage found, little lost";
    default: return "heavy losses";
  }
}

void Model::Reset() {
  // Swapping with a temporary releases the memory; clear() would keep the capacity of a vector
  // sized for a large database.
  std::vector<PageCell>().swap(pages_);
  std::vector<DamagedPage>().swap(damaged_);
  tables_.clear();
  database = DatabaseFigures{};
  quality_ = kQualityWhole;
}

namespace {
// The workers that decode a table's pages (and read its blobs) in parallel meet damage
// and blob pages each on its own; a note of damage may grow the page cells.
std::mutex cellLock;
}  // namespace

void Model::NoteOwner(uint32_t page, uint32_t owner) {
  std::lock_guard<std::mutex> guard(cellLock);
  // The first owner noted stays, and a page without a cell is ignored rather than added.
  if (page < pages_.size() && pages_[page].owner == kNoOwner) pages_[page].owner = static_cast<uint16_t>(owner);
}

void Model::NoteDamage(uint32_t page, uint32_t owner, Damage what, uint32_t detail) {
  std::lock_guard<std::mutex> guard(cellLock);
  // A page without a cell is still accepted while it is below impliedPages, as pages cut off the
  // end are; a wild page number beyond both is dropped, so it cannot grow the cells.
  if (page >= pages_.size() && page >= database.impliedPages) return;
  PageCell& cell = Cell(page);
  // Only the first damage of a page is kept, which also keeps the page from entering damaged_
  // twice.
  if (cell.damage != Damage::kNone) return;
  cell.damage = what;
  // A filePages of 0 means the size is not known yet, so no page is called missing then.
  if (database.filePages != 0 && page >= database.filePages) cell.type = kMissingPage;
  // For these three kinds the relation that lists the page replaces an owner already noted, since
  // it is the one that loses data. If relation 130 lists a page that belongs to 131, the cell goes
  // to 130 and Finish counts the loss there.
  if (owner != kNoOwner && (cell.owner == kNoOwner || what == Damage::kNotData || what == Damage::kOtherRelation ||
                            what == Damage::kBeyondEnd))
    cell.owner = static_cast<uint16_t>(owner);
  damaged_.push_back(DamagedPage{page, cell.type, cell.owner, what, detail});
}

TableFigures& Model::Table(uint32_t relationId) {
  // An unknown id gets a fresh entry here, so an event may arrive before the relation is named.
  TableFigures& figures = tables_[relationId];
  figures.relationId = relationId;
  return figures;
}

void Model::NameRelation(uint32_t relationId, const std::string& name, bool system) {
  TableFigures& figures = Table(relationId);
  // A name already present is kept here, whereas TableWritten replaces it whenever it is given
  // one.
  if (figures.name.empty()) figures.name = name;
  figures.system = system;
}

std::vector<const TableFigures*> Model::UserTables() const {
  std::vector<const TableFigures*> shown;
  for (const auto& [id, t] : tables_) {
    // A table that was not written still appears if it lost something. The pointers lead into
    // tables_ and do not outlive a Reset.
    if (!t.system && (t.written || t.Lost())) shown.push_back(&t);
  }
  return shown;
}

void Model::TableWritten(uint32_t relationId, const char* name, uint64_t rows, uint64_t versionsNotTaken) {
  TableFigures& figures = Table(relationId);
  if (name != nullptr) figures.name = name;
  figures.written = true;
  // The counts add up, so a table reported in several calls must pass only the rows of each call.
  figures.rowsRecovered += rows;
  figures.versionsNotTaken += versionsNotTaken;
}

void Model::DamagedRow(uint32_t relationId, const char* table, uint64_t record, uint32_t page, bool leftOut) {
  TableFigures& figures = Table(relationId);
  ++figures.rowsDamaged;
  // Rows left out are a subset of the damaged ones, and only they count as lost in Finish.
  if (leftOut) ++figures.rowsLeftOut;
  gLog.Warning("Table %s: the row of record %llu on page %u is damaged (%s): One or more fields were not "
               "recovered",
               table != nullptr ? table : "?", static_cast<unsigned long long>(record), page,
               leftOut ? "left out" : "written with repaired values");
}

void Model::IncompleteBlob(uint32_t relationId, const char* table, uint64_t record, const char* damagedPages) {
  ++Table(relationId).blobsIncomplete;
  if (damagedPages == nullptr) {
    gLog.Warning("Table %s: a blob of the row of record %llu cannot be read: written as NULL",
                 table != nullptr ? table : "?", static_cast<unsigned long long>(record));
  } else {
    gLog.Warning("Table %s: a blob of the row of record %llu is incomplete, the bytes of its lost pages written "
                 "as zeros; damaged pages: %s",
                 table != nullptr ? table : "?", static_cast<unsigned long long>(record),
                 damagedPages[0] != 0 ? damagedPages : "none (its data ends early)");
  }
}

std::string Model::RelationName(uint32_t relationId) const {
  const auto found = tables_.find(relationId);
  return found != tables_.end() ? found->second.name : std::string();
}

std::map<uint8_t, uint64_t> Model::PagesByType() const {
  std::map<uint8_t, uint64_t> counts;
  // NoteDamage may have added cells for pages past the end of the file; the smaller bound leaves
  // those out of the counts.
  const size_t inFile = std::min<size_t>(pages_.size(), database.filePages);
  for (size_t i = 0; i < inFile; ++i) ++counts[pages_[i].type];
  return counts;
}

void Model::Finish() {
  // Zeroed first because the loop below adds to them, so a second Finish does not count pages
  // twice.
  for (auto& [id, figures] : tables_) {
    figures.pagesRead = 0;
    figures.pagesUnreadable = 0;
  }
  // Data pages read and lost, per owner.
  for (const PageCell& cell : pages_) {
    if (cell.owner == kNoOwner) continue;
    const bool dataPage = cell.type == 5 && !cell.secondary;
    // The four named kinds count as lost whatever type the cell has, because the page found there
    // may not be a data page at all. Other damage counts only on a primary data page.
    const bool lostData = cell.damage == Damage::kNotData || cell.damage == Damage::kOtherRelation ||
                          cell.damage == Damage::kBeyondEnd || cell.damage == Damage::kDuplicate ||
                          (dataPage && cell.damage != Damage::kNone);
    if (!dataPage && !lostData) continue;
    TableFigures& figures = Table(cell.owner);
    if (lostData) ++figures.pagesUnreadable;
    else ++figures.pagesRead;
  }
  // A run that failed recovered nothing.
  bool heavy = database.Cut() || database.outcome.compare(0, 6, "failed") == 0;
  uint64_t recovered = 0, lost = 0;
  for (auto& [id, figures] : tables_) {
    figures.rowsLostEstimate = 0;
    // Assumes lost pages held as many rows as the pages read, with half the divisor added to round
    // to nearest: 200 rows from 3 pages read and 1 lost give (200 * 1 + 1) / 3 = 67. Without a
    // page read there is no density to apply, and the estimate stays 0.
    if (figures.pagesUnreadable != 0 && figures.pagesRead != 0)
      figures.rowsLostEstimate = (figures.rowsRecovered * figures.pagesUnreadable + figures.pagesRead / 2) / figures.pagesRead;
    // Every page of a table lost: nothing tells how much it held.
    if (figures.written && figures.pagesUnreadable != 0 && figures.pagesRead == 0) heavy = true;
    // Unlike the test above, this one also applies to a table that was not written.
    if (figures.definition == Definition::kInferred) heavy = true;
    recovered += figures.rowsRecovered;
    lost += figures.rowsLostEstimate + figures.rowsLeftOut;
  }
  const bool any = !damaged_.empty() || heavy || database.deltaMissing ||
                   std::any_of(tables_.begin(), tables_.end(), [](const auto& t) { return t.second.Lost(); });
  // Loss is weighed as a share of recovered plus lost rows. With no rows at all both sides are 0,
  // so damage alone gives the minor level.
  if (!any) {
    quality_ = kQualityWhole;
  } else if (heavy || static_cast<double>(lost) > kMinorLossShare * static_cast<double>(recovered + lost)) {
    quality_ = kQualityHeavyLoss;
  } else {
    quality_ = kQualityMinorLoss;
  }
  // Each damaged page once, with the name of its relation (known by now).
  for (const DamagedPage& p : damaged_) {
    const std::string name = p.owner != kNoOwner ? PlainName(RelationName(p.owner)) : std::string();
    // The strings built inside the call live until the whole statement ends, so their c_str()
    // pointers stay valid while the message is formatted.
    gLog.Warning("page %u (%s) of %s is damaged: %s", p.page, PageTypeName(p.type).c_str(),
                 p.owner == kNoOwner ? "no known relation"
                                     : (name.empty() ? "relation " + std::to_string(p.owner) : name).c_str(),
                 DamageText(p.what));
  }
  if (database.Cut()) {
    gLog.Warning("the file is cut: it holds %llu bytes, its page inventory has %llu pages of %u bytes in use",
                 static_cast<unsigned long long>(database.fileSize),
                 static_cast<unsigned long long>(database.impliedPages), database.pageSize);
  }
}

uint64_t Model::Sum(uint64_t TableFigures::*figure) const {
  // The figure is chosen by a pointer to member, so one loop serves any 64-bit counter of
  // TableFigures.
  uint64_t n = 0;
  for (const auto& [id, t] : tables_) n += t.*figure;
  return n;
}

std::string Model::LossSummary() const {
  if (!AnyLoss()) return "nothing damaged was found";
  std::vector<std::string> parts;
  if (database.Cut()) {
    parts.push_back("the file is cut (" + Thousands(database.fileSize) + " bytes of " +
                    Thousands(database.impliedPages * database.pageSize) + ")");
  }
  auto count = [](uint64_t n, const char* one, const char* many) { return Thousands(n) + " " + (n == 1 ? one : many); };
  if (!damaged_.empty()) parts.push_back(count(damaged_.size(), "damaged page", "damaged pages"));
  if (const uint64_t n = RowsLostEstimate(); n != 0) parts.push_back("about " + count(n, "row", "rows") + " lost on unreadable pages");
  if (const uint64_t n = RowsDamaged(); n != 0) parts.push_back(count(n, "damaged row", "damaged rows"));
  if (const uint64_t n = BlobsIncomplete(); n != 0) parts.push_back(count(n, "incomplete blob", "incomplete blobs"));
  uint64_t definitions = 0;
  // The bool adds 0 or 1. Repaired and donor definitions count here as well as inferred ones,
  // though only inferred ones force the heavy level in Finish.
  for (const auto& [id, t] : tables_) definitions += t.written && t.definition != Definition::kCatalog;
  if (definitions != 0) parts.push_back(count(definitions, "table definition", "table definitions") + " not whole");
  if (database.deltaMissing) parts.push_back("the delta file is missing");
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  // Loss that none of the parts above describes still gets a text, so the summary is never empty.
  return text.empty() ? "damage found" : text;
}

}  // namespace report
