// The summary of a run that the host shows: the input file, a quality level and one
// line per kind of object recovered, handed out as four parallel arrays of UTF-16 texts.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VqUtils {

// One process-wide instance (VqReport below). The arrays it publishes stay owned by it
// until the next Clear or Publish, or until the module is unloaded.
class VqReport {
 public:
  VqReport();
  virtual ~VqReport();

  // Empties the file name and the items, sets the quality to 1, frees the published arrays.
  void Clear();
  void SetFileName(const char16_t* name);
  // A null note is stored as a single space.
  void AddItem(const char16_t* label, const char16_t* value, const char16_t* note);
  void SetQuality(int32_t level);
  // Builds the four null-terminated arrays (heading row, one row per item, null row),
  // writes them through the output pointers and returns the number of rows with the heading.
  int32_t Publish(const char16_t*** first, const char16_t*** second, const char16_t*** third,
                  const char16_t*** fourth);

 private:
  struct Item {
    std::u16string label, value, note;
  };
  // The texts of the published arrays and the arrays that point into them.
  struct Published {
    std::vector<std::u16string> texts[4];
    std::vector<const char16_t*> rows[4];
  };

  std::u16string fileName_;
  int32_t quality_ = 1;
  std::vector<Item> items_;
  std::unique_ptr<Published> published_;
};

// The process-wide report, created at module load.
extern VqReport gReport;

}  // namespace VqUtils

class CDatabase;

// Fills the report from the counters and the report model of the last run and
// publishes it. The quality level is the model's (report/recovery_model.h): 3 when
// nothing damaged was met, 2 for a small loss, 1 for a heavy one (or before any run).
void BuildRecoveryReport(const char16_t*** first, const char16_t*** second,
                         const char16_t*** third, const char16_t*** fourth);

// The report model through a run: emptied at its start; filled with the database's
// figures (files, page inventory, pointer pages, transactions, the system relations'
// names) once the catalog is open; finished at the end, when the report files are
// written into the output folder. `result` is how the run ended (kOk, kBreak,
// kWriteFailed, ...).
void StartRunReport();
void CollectRunFigures(CDatabase& database);
void FinishRunReport(int32_t result);

// The texts of RecoveryReportText.
constexpr int32_t kReportTextShort = 0;    // the table qyv-recover prints
constexpr int32_t kReportTextSummary = 1;  // one line: what was lost
constexpr int32_t kReportTextWhole = 2;    // report.txt
