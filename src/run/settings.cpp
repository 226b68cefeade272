// The host's settings and the one run-state object of the process.
#include "run/run_state.h"

StatusCallbackFn VqInternalData::StatusCallback = nullptr;
ProgressCallbackFn VqInternalData::ProgressCallback = nullptr;
std::u16string VqInternalData::LogPath;
std::u16string VqInternalData::Password;
std::u16string VqInternalData::OutputFormat;
std::u16string VqInternalData::DeltaPath;
std::u16string VqInternalData::MetadataPath;
const volatile uint8_t* VqInternalData::BreakFlag = nullptr;
bool VqInternalData::ExternStatusStrings = false;
bool VqInternalData::RecoverDeleted = false;
bool VqInternalData::Diagnose = false;
std::vector<std::string> VqInternalData::SelectedTables;

// With no selection every table passes, whatever the name. Otherwise the name is made plain first,
// as the selected names are stored: "O''BRIEN  " matches O'BRIEN. The comparison is exact,
// including case, and a null name counts as an empty one.
bool TableSelected(const char* name) {
  if (VqInternalData::SelectedTables.empty()) return true;
  std::string plain;
  for (const char* c = name; c != nullptr && *c != 0; ++c) {
    plain += *c;
    // Reading c[1] stays inside the string, because *c is not the terminator here.
    if (*c == '\'' && c[1] == '\'') ++c;
  }
  while (!plain.empty() && plain.back() == ' ') plain.pop_back();
  for (const std::string& selected : VqInternalData::SelectedTables)
    if (selected == plain) return true;
  return false;
}
int32_t VqInternalData::Jobs = 0;

VqInternalData::~VqInternalData() = default;
qyv_gl_t::~qyv_gl_t() = default;

qyv_gl_t qyv_gl;

void qyv_gl_t::ResetCounters() {
  RowsRecovered = 0;
  RowsDamaged = 0;
  DeletedRows = 0;
  VersionsNotTaken = 0;
  UdfCount = ExceptionCount = GeneratorCount = DomainCount = ProcedureCount = ViewCount = 0;
  IndexCount = ConstraintCount = RoleCount = GrantCount = TriggerCount = TableCount = 0;
  DeltaPages = 0;
  DeltaMissing = 0;
  NotRestoredCount = 0;
}

// Clears the text as well as the number, so the first SetProgress of a new run does not repeat the
// last run's status.
void qyv_gl_t::ResetProgress() {
  for (char& c : StatusText) c = 0;
  Progress = 0.0f;
}

bool BreakRaised() {
  // The byte belongs to the host and can change during a run; volatile makes each poll read it
  // afresh. Without a flag the run cannot be cancelled this way.
  const volatile uint8_t* flag = VqInternalData::BreakFlag;
  return flag != nullptr && *flag != 0;
}
