// Process-wide state of one recovery that every subsystem reads or updates:
// the host's settings, the run values set by the driver, the report counters and the
// progress and status reporting. Lives in its own library (qyv_run) below every
// other subsystem, so readers of pages and writers of scripts can use it without
// knowing about the exports.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/qyvdll.h"        // QYV_CDECL, StatusCallbackFn, ProgressCallbackFn
#include "run/result_codes.h"  // kOk ... kBreak, kMaxPath

// The host's settings. Process-wide: every instance shares them. They keep their values
// across runs and are changed only by the exports.
class VqInternalData {
 public:
  virtual ~VqInternalData();

  static StatusCallbackFn StatusCallback;
  static ProgressCallbackFn ProgressCallback;
  static std::u16string LogPath;
  // Administrator password of the generated scripts. Never written to the log.
  static std::u16string Password;
  // The password the scripts carry when the host set none (or one the narrow code
  // page cannot hold); the companion profile may replace it (DEFAULT_PASSWORD in
  // [Product]). Never written to the log.
  static inline std::u16string DefaultPassword = u"dbadminpw";
  static std::u16string OutputFormat;
  // The delta file of a database locked for backup; empty: the one the header names,
  // or the default name beside the database.
  static std::u16string DeltaPath;
  // A donor database whose catalog gives the definitions the damaged one lost; empty: none.
  static std::u16string MetadataPath;
  static const volatile uint8_t* BreakFlag;
  static bool ExternStatusStrings;
  // Rows that committed deletes left in the file are written to companion tables.
  static bool RecoverDeleted;
  // The run reads the whole file and writes only the report files, no script.
  static bool Diagnose;
  // The user tables to recover, by name (as stored, without trailing blanks); empty:
  // every table.
  static std::vector<std::string> SelectedTables;
  // Workers that decode and render the rows of a table; 0: one per processor.
  static int32_t Jobs;
};

// True when the user table `name` (as the cursor hands it out: apostrophes doubled,
// blanks may trail) is to be recovered.
bool TableSelected(const char* name);

// Status ids that the driver posts (index into both status tables).
constexpr int32_t kStatusFirst = 0;   // sentinel, never posted
constexpr int32_t kStatusPass1 = 1;   // "Pass 1: analyzing database... "
constexpr int32_t kStatusDone = 2;    // "done"
constexpr int32_t kStatusPass2 = 3;   // "Pass 2: recovering database..."
constexpr int32_t kStatusPass3 = 23;  // "Pass 3: creating recovered data..."
constexpr int32_t kStatusLast = 76;   // sentinel, never posted

// The state of the current run, with the report counters and the progress. Only the
// thread that runs the recovery changes them: the workers of a table hand their rows
// to the table's writer, which counts them, so no counter is shared between threads.
class qyv_gl_t : public VqInternalData {
 public:
  ~qyv_gl_t() override;

  uint64_t RowsRecovered = 0;
  uint64_t RowsDamaged = 0;
  uint64_t DeletedRows = 0;        // rows written to the companion tables of deleted rows
  uint64_t VersionsNotTaken = 0;   // record versions of uncommitted transactions passed over
  int32_t UdfCount = 0, ExceptionCount = 0, GeneratorCount = 0, DomainCount = 0,
          ProcedureCount = 0, ViewCount = 0, IndexCount = 0, ConstraintCount = 0,
          RoleCount = 0, GrantCount = 0, TriggerCount = 0, TableCount = 0;
  // Pages taken from the delta file of a backup lock; DeltaMissing is 1 when the
  // database was locked or merging and its delta file was not found.
  uint64_t DeltaPages = 0;
  int32_t DeltaMissing = 0;
  // Objects written in a safe form instead of as stored (a source that failed the check).
  int32_t NotRestoredCount = 0;
  const char16_t* ReportFileName = nullptr;  // input path of the last run
  float ProgressStep = 1.0f;
  float Progress = 0.0f;
  char StatusText[256] = {};

  // Sets the report counters (the delta file's too) to zero.
  void ResetCounters();
  // Zero-fills StatusText and sets Progress to 0. ProgressStep keeps its value.
  void ResetProgress();

  // Sends the text (or, with ExternStatusStrings, the key) of status id to the host.
  void PostStatus(int32_t id);
  // Sends text and percent to the progress callback.
  void ReportProgress(const char* text, int32_t percent);
  // Moves Progress forward to value (never backwards, never past 100) and reports it
  // with StatusText. Does nothing without a progress callback.
  void SetProgress(float value);
  // Advances Progress by ProgressStep.
  void StepProgress();
  // Reports text with the current percentage and makes it the current StatusText.
  void SetStatusText(const char* text);
};

extern qyv_gl_t qyv_gl;

// The two status tables, indexed by status id 0..76.
constexpr int kStatusCount = 77;
extern const char* const kStatusTexts[kStatusCount];
extern const char* const kStatusKeys[kStatusCount];

// True when the host raised its break byte. Every long loop polls it.
bool BreakRaised();

// Run values set by the driver before the analysis.
extern uint8_t OdsMajor;
extern uint8_t OdsType;
extern uint16_t OdsMinor;
// The database was made in SQL dialect 1, where a text in double quotes is a string
// (read from a sound header page; false when the header says nothing).
extern bool SqlDialect1;
extern std::u16string OutputFolder;  // every output file is written here
extern std::u16string BlobFolder;    // OutputFolder + "Blob"; empty when it could not be made
extern bool BlobFolderReady;         // BlobFolder names a folder that exists
extern char CreateCommand[100];      // verb before " TABLE"; "CREATE" at load
inline constexpr size_t kBatchHeaderCapacity = 512;
extern char BatchHeader[kBatchHeaderCapacity];  // fixed header text of runme.bat (also set at load)
extern std::u16string InputPath;     // input database path of the run

// The fixed header of runme.bat: 15 tab-indented lines.
extern const char kBatchHeaderText[];

// Firebird ODS 11 or later / InterBase ODS 11 or later.
bool IsFirebird11();
bool IsInterBase11();
