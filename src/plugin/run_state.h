// Process-wide state of one recovery that every subsystem reads or updates:
// the host's settings, the run values set by the driver, the report counters and the
// progress and status reporting. Lives in its own library (qyv_run) below every
// other subsystem, so readers of pages and writers of scripts can use it without
// knowing about the exports.
#pragma once
#include <cstdint>
#include <string>

// Host callbacks (cdecl on 32-bit Windows).
#if defined(_WIN32) && !defined(_WIN64)
#define QYV_CDECL __cdecl
#else
#define QYV_CDECL
#endif
typedef void(QYV_CDECL* StatusCallbackFn)(const char16_t* text);
typedef void(QYV_CDECL* ProgressCallbackFn)(const char16_t* text, int32_t percent);

// The host's settings. Process-wide: every instance shares them.
class VqInternalData {
 public:
  virtual ~VqInternalData();

  static StatusCallbackFn StatusCallback;
  static ProgressCallbackFn ProgressCallback;
  static std::u16string LogPath;
  static std::u16string Password;
  static std::u16string OutputFormat;
  static const volatile uint8_t* BreakFlag;
  static bool ExternStatusStrings;
};

// The state of the current run, with the report counters and the progress.
class qyv_gl_t : public VqInternalData {
 public:
  ~qyv_gl_t() override;

  uint64_t RowsRecovered = 0;
  uint64_t RowsDamaged = 0;
  int32_t UdfCount = 0, ExceptionCount = 0, GeneratorCount = 0, DomainCount = 0,
          ProcedureCount = 0, ViewCount = 0, IndexCount = 0, ConstraintCount = 0,
          RoleCount = 0, GrantCount = 0, TriggerCount = 0, TableCount = 0;
  const char16_t* ReportFileName = nullptr;
  float ProgressStep = 1.0f;
  float Progress = 0.0f;
  char StatusText[256] = {};

  void ResetCounters();
  void ResetProgress();

  void PostStatus(int32_t id);
  void ReportProgress(const char* text, int32_t percent);
  void SetProgress(float value);
  void StepProgress();
  void SetStatusText(const char* text);
};

extern qyv_gl_t qyv_gl;

// True when the host raised its break byte. Every long loop polls it.
bool BreakRaised();

// Run values set by the driver before the analysis.
extern uint8_t OdsMajor;
extern uint8_t OdsType;
extern uint16_t OdsMinor;
extern std::u16string OutputFolder;  // every output file is written here
extern std::u16string BlobFolder;    // OutputFolder + "Blob"; empty when it could not be made
extern bool BlobFolderReady;
extern char CreateCommand[100];      // verb before " TABLE"; "CREATE" at load
extern char BatchHeader[336];        // fixed header text of runme.bat
extern std::u16string InputPath;     // input database path of the run

// Firebird ODS 11 or later / InterBase ODS 11 or later.
bool IsFirebird11();
bool IsInterBase11();
