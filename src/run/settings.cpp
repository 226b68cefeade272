// The host's settings and the one run-state object of the process.
#include "run/run_state.h"

StatusCallbackFn VqInternalData::StatusCallback = nullptr;
ProgressCallbackFn VqInternalData::ProgressCallback = nullptr;
std::u16string VqInternalData::LogPath;
std::u16string VqInternalData::Password;
std::u16string VqInternalData::OutputFormat;
std::u16string VqInternalData::DeltaPath;
const volatile uint8_t* VqInternalData::BreakFlag = nullptr;
bool VqInternalData::ExternStatusStrings = false;
bool VqInternalData::RecoverDeleted = false;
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

void qyv_gl_t::ResetProgress() {
  for (char& c : StatusText) c = 0;
  Progress = 0.0f;
}

bool BreakRaised() {
  const volatile uint8_t* flag = VqInternalData::BreakFlag;
  return flag != nullptr && *flag != 0;
}
