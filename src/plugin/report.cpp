/*
 * Gathers the figures of a run in the shared report::Current() model and gives them out as report
 * files, as one text and as four parallel arrays. A run calls StartRunReport first,
 * CollectRunFigures once the database has been opened or has failed to open, and FinishRunReport
 * with the result, which writes the files. The arrays and the text are built on request from the
 * model, the arrays also from the qyv_gl counters, and stay in globals so that the returned
 * pointers outlive the call. The setters at the end change settings that later runs use.
 */
#include "plugin/report.h"

#include <algorithm>
#include <string>

#include "log/log.h"
#include "ods/ods_version.h"
#include "ods/page_inventory.h"
#include "platform/codepage.h"
#include "report/report_files.h"
#include "report/report_text.h"
#include "run/run_state.h"
#include "platform/paths.h"
#include "script/passes/database.h"
#include "script/text/folder_record.h"

namespace VqUtils {

VqReport gReport;

VqReport::VqReport() = default;
VqReport::~VqReport() = default;

// Also frees the published arrays, so pointers handed out by an earlier Publish are dead from here
// on.
void VqReport::Clear() {
  fileName_.clear();
  quality_ = 1;
  items_.clear();
  published_.reset();
}

void VqReport::SetFileName(const char16_t* name) { fileName_ = name != nullptr ? name : u""; }

// A null note becomes one space, while a null label or value becomes an empty text.
void VqReport::AddItem(const char16_t* label, const char16_t* value, const char16_t* note) {
  items_.push_back(Item{label != nullptr ? label : u"", value != nullptr ? value : u"",
                        note != nullptr ? note : u" "});
}

void VqReport::SetQuality(int32_t level) { quality_ = level; }

// Row 0 holds the file name and the quality digit, and each item adds one row. Two items therefore
// return 3, and each array has four entries, the last of them null.
int32_t VqReport::Publish(const char16_t*** first, const char16_t*** second,
                          const char16_t*** third, const char16_t*** fourth) {
  auto fresh = std::make_unique<Published>();
  for (auto& texts : fresh->texts) texts.reserve(items_.size() + 1);
  auto add = [&](int column, std::u16string text) { fresh->texts[column].push_back(std::move(text)); };

  add(0, fileName_);
  add(1, u"");
  // The quality is shown as a single digit, its last one: level 3 gives "3".
  add(2, std::u16string(1, static_cast<char16_t>(u'0' + (quality_ % 10))));
  add(3, u"");
  for (const Item& item : items_) {
    add(0, item.label);
    add(1, item.value);
    add(2, u"");
    add(3, item.note);
  }
  // The texts no longer move: point the arrays at them and end each with a null entry.
  for (int column = 0; column < 4; ++column) {
    // Pointers are taken in a second pass because a short string keeps its characters inside the
    // object; a vector that grew after c_str() would leave them dangling.
    for (const std::u16string& text : fresh->texts[column]) fresh->rows[column].push_back(text.c_str());
    fresh->rows[column].push_back(nullptr);
  }
  // Moving the unique_ptr does not move the Published object, so the row pointers stay valid. The
  // old arrays are replaced only when the new ones are complete.
  published_ = std::move(fresh);

  const char16_t*** outputs[4] = {first, second, third, fourth};
  for (int column = 0; column < 4; ++column) {
    if (outputs[column] != nullptr) *outputs[column] = published_->rows[column].data();
  }
  return static_cast<int32_t>(items_.size() + 1);
}

}  // namespace VqUtils

void BuildRecoveryReport(const char16_t*** first, const char16_t*** second,
                         const char16_t*** third, const char16_t*** fourth) {
  using VqUtils::gReport;
  // Without this, the items of an earlier call would be listed again beside the new ones.
  gReport.Clear();
  if (qyv_gl.ReportFileName != nullptr) gReport.SetFileName(qyv_gl.ReportFileName);

  // A zero count adds no row, so the number of rows varies from run to run and a host has to find
  // a figure by its label, not by its position.
  auto add = [](const char16_t* label, auto count) {
    if (count == 0) return;
    const std::u16string value = platform::FromUtf8(std::to_string(count));
    gReport.AddItem(label, value.c_str(), nullptr);
  };
  add(u"Tables", qyv_gl.TableCount);
  add(u"Rows", qyv_gl.RowsRecovered);
  add(u"Deleted rows", qyv_gl.DeletedRows);
  add(u"Versions not taken", qyv_gl.VersionsNotTaken);
  add(u"UDFs", qyv_gl.UdfCount);
  add(u"Exceptions", qyv_gl.ExceptionCount);
  add(u"Generators", qyv_gl.GeneratorCount);
  add(u"Domains", qyv_gl.DomainCount);
  add(u"Indexes", qyv_gl.IndexCount);
  add(u"Views", qyv_gl.ViewCount);
  add(u"Procedures", qyv_gl.ProcedureCount);
  add(u"Constraints", qyv_gl.ConstraintCount);
  add(u"Roles", qyv_gl.RoleCount);
  add(u"Triggers", qyv_gl.TriggerCount);
  // The database was locked for backup: the pages its delta file replaced, or that
  // the delta file was missing.
  add(u"Delta pages", qyv_gl.DeltaPages);
  add(u"Delta file missing", qyv_gl.DeltaMissing);
  // What was lost.
  const report::Model& model = report::Current();
  add(u"Rows damaged", qyv_gl.RowsDamaged);
  add(u"Rows lost (estimate)", model.RowsLostEstimate());
  add(u"Blobs incomplete", model.BlobsIncomplete());
  add(u"Damaged pages", static_cast<uint64_t>(model.DamagedPages().size()));
  // Given as 1 or 0 so that the zero rule of add shows the row only for a file that was cut.
  add(u"File cut", model.database.Cut() ? 1 : 0);

  // With no file name there is no run to judge, so the heavy-loss level is given instead of the
  // quality of a model nobody filled.
  gReport.SetQuality(qyv_gl.ReportFileName != nullptr ? model.Quality() : report::kQualityHeavyLoss);
  gReport.Publish(first, second, third, fourth);
}

// InputPath has to be set before this call. The outcome starts with the wording of a good end;
// FinishRunReport replaces it only for a result other than kOk, so a diagnosis that ends well
// keeps "diagnosis".
void StartRunReport() {
  report::Current().Reset();
  report::Current().database.path = platform::ToNarrow(InputPath);
  report::Current().database.outcome = VqInternalData::Diagnose ? "diagnosis" : "complete";
}

// Has to run before the database is cleaned up, because every figure is read from the open object.
// It also serves a run whose catalog could not be read. Call it once per run: the limbo count is
// added to, not set.
void CollectRunFigures(CDatabase& database) {
  report::Model& model = report::Current();
  report::DatabaseFigures& figures = model.database;
  char ods[48] = {};
  ods::FormatOdsVersion(ods::CurrentOds(), ods, sizeof ods);
  figures.ods = ods;
  figures.pageSize = database.pageSize;
  // A database may be spread over several files; their sizes are summed from zero.
  figures.fileSize = 0;
  for (const FileEntry& file : database.fileTable) figures.fileSize += file.sizeBytes;
  figures.filePages = database.TotalPages();
  for (uint32_t id = 0; id < 64; ++id) {
    // Ids without a system table give null and are skipped.
    if (CSysTable* table = database.SystemTable(id)) model.NameRelation(id, table->properties.name, true);
  }
  model.NameRelation(0, "RDB$PAGES", true);  // relation 0 in every version
  const TransactionInventory& transactions = database.transactions;
  figures.transactionsLoaded = transactions.Loaded();
  const ods::TransactionCounters& counters = transactions.Counters();
  figures.nextTransaction = counters.next;
  figures.oldestInteresting = counters.oldestInteresting;
  figures.oldestActive = counters.oldestActive;
  figures.oldestSnapshot = counters.oldestSnapshot;
  if (transactions.Loaded()) {
    // Bounded: the inventory of a file holds no more transactions than its pages can.
    const uint64_t last = std::min<uint64_t>(counters.next, counters.oldestInteresting + (uint64_t{1} << 30));
    // Both ends are included: an oldest of 100 and a next of 130 check 31 states. A start of 0
    // ends the loop at once, and the same test stops a counter that wraps around.
    for (uint64_t t = counters.oldestInteresting; t <= last && t != 0; ++t)
      figures.limboTransactions += transactions.State(t) == ods::kTransactionLimbo;
  }
  ods::CheckPageInventory(database);
}

// The driver calls this before it ends the folder's file list, so the report files noted below
// still get into that list.
void FinishRunReport(int32_t result) {
  report::Model& model = report::Current();
  if (result == kBreak) model.database.outcome = "cancelled";
  else if (result == kWriteFailed) model.database.outcome = "write failed: the rebuild folder is incomplete";
  else if (result == kNoCatalog) model.database.outcome = "failed: no usable catalog";
  else if (result != kOk) model.database.outcome = "failed";
  model.database.deltaPages = qyv_gl.DeltaPages;
  model.database.deltaMissing = qyv_gl.DeltaMissing != 0;
  for (const std::string& selected : VqInternalData::SelectedTables) {
    bool found = false;
    // A name counts as found only when a table of exactly that plain name has its written flag
    // set.
    for (const auto& [id, table] : model.Tables()) found = found || (table.written && report::PlainName(table.name) == selected);
    if (!found) {
      model.database.tablesNotFound.push_back(selected);
      gLog.Warning("No user table %s was found, which the tables to recover name", selected.c_str());
    }
  }
  // Comes after the outcome, the delta figures and the missing names are stored; the loss summary
  // and the files below are taken from the finished model.
  model.Finish();
  if (!model.AnyLoss()) gLog.Printf("Report: nothing damaged was found");
  else gLog.Warning("Report: %s", model.LossSummary().c_str());
  if (!OutputFolder.empty()) {
    // Files of the run: an --overwrite of the folder removes them with the scripts.
    for (const char16_t* name : {u"report.json", u"report.txt", u"report.html"})
      script::NoteCreatedFile(platform::JoinPath(OutputFolder, name));
    // The names are noted before anything is written, so a report file left half written is
    // already on record.
    report::WriteReportFiles(model, OutputFolder);
  }
}

namespace {

// Keeps the characters behind the pointer that RecoveryReportText returns; the next call
// overwrites them.
std::u16string gReportText;

}  // namespace

extern "C" {

QYV_EXPORT const char16_t* QYV_CDECL RecoveryReportText(int32_t which) {
  try {
    const report::Model& model = report::Current();
    std::string text;
    // Any value other than the summary and whole constants gives the short table.
    if (which == kReportTextSummary) text = model.LossSummary();
    else text = report::RenderText(model, which == kReportTextWhole);
    gReportText = platform::FromNarrow(text);
  } catch (...) {
    // A failure yields an empty text, so the host does not get a null pointer.
    gReportText.clear();
  }
  return gReportText.c_str();
}

// Levels outside the range are pulled to the nearest end, so the cast cannot produce a level
// beyond kError or kDebug.
QYV_EXPORT void QYV_CDECL SetLogLevel(int32_t level) {
  if (level < static_cast<int>(LogLevel::kError)) level = static_cast<int>(LogLevel::kError);
  if (level > static_cast<int>(LogLevel::kDebug)) level = static_cast<int>(LogLevel::kDebug);
  gLog.SetLevel(static_cast<LogLevel>(level));
}

// Only the low byte counts: 0x100 switches the diagnosis off, 0x101 switches it on.
QYV_EXPORT void QYV_CDECL SetDiagnose(int32_t diagnose) { VqInternalData::Diagnose = (diagnose & 0xFF) != 0; }

// Each call replaces the earlier list. " A, B,,C" gives A, B and C: spaces around a name and empty
// parts are dropped, while spaces inside a name stay.
QYV_EXPORT void QYV_CDECL SetTables(const char16_t* names) {
  try {
    VqInternalData::SelectedTables.clear();
    if (names == nullptr) return;
    const std::string list = platform::ToNarrow(names);
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(',', start);
      if (end == std::string::npos) end = list.size();
      std::string name = list.substr(start, end - start);
      while (!name.empty() && name.front() == ' ') name.erase(name.begin());
      while (!name.empty() && name.back() == ' ') name.pop_back();
      if (!name.empty()) VqInternalData::SelectedTables.push_back(name);
      // Steps over the comma. After the last name, end is the list's size, so start passes it and
      // the loop ends: in "A,BC" start goes 0, 2, 5.
      start = end + 1;
    }
  } catch (...) {
  }
}

}  // extern "C"
