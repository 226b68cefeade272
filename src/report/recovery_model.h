// The model of what a recovery found and lost: one cell per database page (its type,
// the relation that owns it, what was wrong with it), the figures of every table, and
// the database's own figures (file size against what its page inventory implies, the
// transaction state). The readers fill it where they see the facts, through the small
// calls below: the page scan (NotePage), the checks of the page inventory and pointer
// pages (NoteDamage), the table cursor (NoteDamage of the page it cannot read), the
// blob reader (NoteDamage of a blob's page), the table writer (TableWritten,
// DamagedRow, IncompleteBlob). Finish derives the per-table page figures and the
// quality; the renderers (report_text.h, report_json.h, report_html.h) only read it.
//
// One model per process (Current()), reset at the start of every run. Nothing is
// allocated per row: a table's figures are found once per table or per loss.
#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace report {

// A page that no relation owns (or whose owner is not known).
constexpr uint16_t kNoOwner = 0xFFFF;
// The type of a page beyond the end of the file.
constexpr uint8_t kMissingPage = 0xFF;

// What was wrong with a page.
enum class Damage : uint8_t {
  kNone = 0,
  kUnknownType,    // in use, of a page type no version writes
  kNotData,        // a pointer page lists it as a data page; it holds another type
  kOtherRelation,  // listed as a data page of one relation, it is one of another
  kBeyondEnd,      // listed as a data page, it lies beyond the end of the file
  kDuplicate,      // a data page with the sequence of another page of its relation
  kBadSlots,       // its slots point outside the page or into other records
  kUnreadable,     // the operating system could not read it
  kBlobPage,       // a page of a blob that is not that blob's (lost, zeroed, overwritten)
  kInventory,      // a page inventory page that cannot be read as one
  kBadPointer,     // a pointer page that lists pages beyond every page in use
  kHeader,         // the header page: not one, or its page size is not the file's
};

constexpr int kDamageKinds = static_cast<int>(Damage::kHeader) + 1;

// What the text of a damage says ("zeroed", "not a data page", ...).
const char* DamageText(Damage damage);
// The name of a page type ("data", "pointer", ...; "type N" for others).
std::string PageTypeName(uint8_t type);

// One database page.
struct PageCell {
  uint8_t type = 0;
  Damage damage = Damage::kNone;
  uint16_t owner = kNoOwner;
  bool secondary = false;  // a data page in no page list (fragment tails, back versions)
};

// A damaged page as the report lists it.
struct DamagedPage {
  uint32_t page = 0;
  uint8_t type = 0;          // the type the page holds
  uint16_t owner = kNoOwner;
  Damage what = Damage::kNone;
  uint32_t detail = 0;       // kNotData: 0; kOtherRelation: the relation it holds; kDuplicate: the sequence
};

// Where a table's definition came from.
enum class Definition : uint8_t {
  kCatalog = 0,  // whole, from the system tables
  kRepaired,     // completed from the stored formats
  kDonor,        // names, columns or formats taken from a donor database
  kInferred,     // inferred from the records
};
const char* DefinitionText(Definition definition);

struct TableFigures {
  uint32_t relationId = 0;
  std::string name;
  bool written = false;  // the table pass wrote its definition (and rows)
  bool system = false;   // a system relation (named by the catalog, never written)
  Definition definition = Definition::kCatalog;
  uint64_t rowsRecovered = 0;
  uint64_t rowsDamaged = 0;  // rows written with a value repaired, or left out
  uint64_t rowsLeftOut = 0;  // of them, rows that could not be written
  uint64_t versionsNotTaken = 0;
  uint64_t blobsIncomplete = 0;
  // Derived by Finish from the page cells.
  uint64_t pagesRead = 0;
  uint64_t pagesUnreadable = 0;
  uint64_t rowsLostEstimate = 0;  // on the unreadable pages, at the rows per page read

  bool Lost() const {
    return rowsDamaged != 0 || blobsIncomplete != 0 || pagesUnreadable != 0 || definition != Definition::kCatalog;
  }
};

struct DatabaseFigures {
  std::string path;
  std::string ods;            // "12.0 Firebird", ...
  uint32_t pageSize = 0;
  uint64_t fileSize = 0;      // bytes of all files together
  uint64_t filePages = 0;     // pages those bytes hold
  uint64_t impliedPages = 0;  // one past the last page the page inventory has in use; 0: unknown
  bool inventoryRead = false;
  uint64_t blankPagesInUse = 0;  // blank pages the inventory has in use that nothing lists
  // Transaction state from the header and the transaction inventory.
  bool transactionsLoaded = false;
  uint64_t nextTransaction = 0, oldestInteresting = 0, oldestActive = 0, oldestSnapshot = 0;
  uint64_t limboTransactions = 0;
  uint64_t deltaPages = 0;
  bool deltaMissing = false;
  // Tables the user asked for (--tables) that the database does not hold.
  std::vector<std::string> tablesNotFound;
  // How the run ended: "complete", "cancelled", "write failed", "diagnosis".
  std::string outcome = "complete";

  // The file is shorter than its page inventory says, or ends inside a page.
  bool Cut() const { return (pageSize != 0 && fileSize % pageSize != 0) || impliedPages > filePages; }
};

// Quality levels: 3 nothing lost, 2 some loss (at most kMinorLossShare of the rows, every
// table definition whole or repaired, the file whole), 1 heavy loss.
constexpr int kQualityWhole = 3;
constexpr int kQualityMinorLoss = 2;
constexpr int kQualityHeavyLoss = 1;
constexpr double kMinorLossShare = 0.01;
const char* QualityText(int level);

class Model {
 public:
  void Reset();

  // ---- the readers' calls --------------------------------------------------
  // The page scan saw page `page` of type `type`, owned by `owner` (kNoOwner: none).
  void NotePage(uint32_t page, uint8_t type, uint32_t owner, bool secondary = false) {
    PageCell& cell = Cell(page);
    cell.type = type;
    cell.secondary = secondary;
    if (owner != kNoOwner) cell.owner = static_cast<uint16_t>(owner);
  }
  // A reader found the page owned by `owner` (a blob's page).
  void NoteOwner(uint32_t page, uint32_t owner);
  // A page is damaged; the first damage of a page is kept (and logged by Finish). Pages
  // beyond the file and beyond what its page inventory has in use are not noted.
  void NoteDamage(uint32_t page, uint32_t owner, Damage what, uint32_t detail = 0);
  // The figures of a relation (created on first use).
  TableFigures& Table(uint32_t relationId);
  void NameRelation(uint32_t relationId, const std::string& name, bool system);
  // The table writer wrote a table.
  void TableWritten(uint32_t relationId, const char* name, uint64_t rows, uint64_t versionsNotTaken);
  // A row of a table was damaged: written with a repaired value, or left out. Logged.
  void DamagedRow(uint32_t relationId, const char* table, uint64_t record, uint32_t page, bool leftOut);
  // A blob of a row came back incomplete (`damagedPages` names its pages that were lost,
  // "" when its data just ends early), or could not be read at all (nullptr: the row
  // gets NULL). Logged.
  void IncompleteBlob(uint32_t relationId, const char* table, uint64_t record, const char* damagedPages);

  DatabaseFigures database;

  // ---- derived ----------------------------------------------------------------
  // Derives the page figures of every table, the estimates and the quality; logs every
  // damaged page (once) and a cut file. Called once per run.
  void Finish();
  int Quality() const { return quality_; }
  // True when anything was found damaged or lost.
  bool AnyLoss() const { return quality_ != kQualityWhole; }
  uint64_t RowsRecovered() const { return Sum(&TableFigures::rowsRecovered); }
  uint64_t RowsDamaged() const { return Sum(&TableFigures::rowsDamaged); }
  uint64_t RowsLostEstimate() const { return Sum(&TableFigures::rowsLostEstimate); }
  uint64_t BlobsIncomplete() const { return Sum(&TableFigures::blobsIncomplete); }
  // One line: what was lost ("3 damaged pages, about 120 rows lost on them, ...").
  std::string LossSummary() const;

  const std::vector<PageCell>& Pages() const { return pages_; }
  const std::vector<DamagedPage>& DamagedPages() const { return damaged_; }
  // How many damaged pages the report files list one by one: at most kMaxListedPages,
  // and no more than the file's size allows (a cut file's missing pages are counted
  // whatever their number), so the report stays in proportion to the file.
  size_t ListedDamagedPages() const {
    const uint64_t bound = std::min<uint64_t>(kMaxListedPages, 4 * database.filePages + 256);
    return static_cast<size_t>(std::min<uint64_t>(damaged_.size(), bound));
  }
  static constexpr uint64_t kMaxListedPages = 100000;
  const std::map<uint32_t, TableFigures>& Tables() const { return tables_; }
  // The user tables the report shows: written, or owning lost pages.
  std::vector<const TableFigures*> UserTables() const;
  // The name of a relation ("" when not known).
  std::string RelationName(uint32_t relationId) const;
  // Pages of each type (type -> count) among the pages the files hold.
  std::map<uint8_t, uint64_t> PagesByType() const;

 private:
  // A figure summed over every table.
  uint64_t Sum(uint64_t TableFigures::*figure) const;
  PageCell& Cell(uint32_t page) {
    if (page >= pages_.size()) pages_.resize(static_cast<size_t>(page) + 1);
    return pages_[page];
  }

  std::vector<PageCell> pages_;
  std::vector<DamagedPage> damaged_;
  std::map<uint32_t, TableFigures> tables_;
  int quality_ = kQualityWhole;
};

// The model of the current run.
Model& Current();

}  // namespace report
