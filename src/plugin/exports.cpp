// The exported functions: they store the host's settings, answer its questions and start
// the work. No exception ever leaves them.
#include <algorithm>
#include <cstring>
#include <string>

#include "log/log.h"
#include "platform/codepage.h"
#include "plugin/companion.h"
#include "plugin/qyvdll.h"
#include "plugin/recovery_driver.h"
#include "plugin/report.h"
#include "run/file_settings.h"
#include "run/outcome.h"
#include "run/run_state.h"

namespace {

// The host's buffer must hold 17 units, 34 bytes, because GetSupportedExtensions copies the zero
// as well and is told no size.
constexpr char16_t kSupportedExtensions[] = u"*.fdb|*.gdb|*.ib";
static_assert(sizeof(kSupportedExtensions) / sizeof(char16_t) == 17, "16 characters and a zero");

// Null keeps the earlier setting. A failed allocation is swallowed, because no exception may cross
// the C interface.
void StoreText(std::u16string* setting, const char16_t* text) {
  if (text == nullptr) return;
  try {
    *setting = text;
  } catch (...) {
  }
}

}  // namespace

extern "C" {

QYV_EXPORT int32_t QYV_CDECL DllInitialize(const char16_t*, StatusCallbackFn status,
                                           ProgressCallbackFn progress) {
  // The callbacks are only stored here, so they must remain callable for as long as work may
  // report through them.
  VqInternalData::StatusCallback = status;
  VqInternalData::ProgressCallback = progress;
  return 1;
}

QYV_EXPORT void QYV_CDECL SetLogPath(const char16_t* path) {
  StoreText(&VqInternalData::LogPath, path);
}

QYV_EXPORT void QYV_CDECL SetPassword(const char16_t* password) {
  StoreText(&VqInternalData::Password, password);
}

QYV_EXPORT void QYV_CDECL SetOutputFormat(const char16_t* format) {
  // Texts of fewer than two characters are ignored. A leading star is dropped, so "*.csv" is
  // stored as ".csv".
  if (format == nullptr || format[0] == 0 || format[1] == 0) return;
  StoreText(&VqInternalData::OutputFormat, format[0] == u'*' ? format + 1 : format);
}

QYV_EXPORT void QYV_CDECL SetDeltaPath(const char16_t* path) {
  // Null clears this path, whereas SetLogPath and SetPassword keep their old value on null.
  VqInternalData::DeltaPath = path != nullptr ? path : u"";
}

QYV_EXPORT void QYV_CDECL AddContinuationFile(const char16_t* path) {
  try {
    // Null or an empty path empties the list; other calls append, so the files stay in the order
    // the host gave them.
    if (path == nullptr || path[0] == 0)
      run::UserContinuationFiles.clear();
    else
      run::UserContinuationFiles.emplace_back(path);
  } catch (...) {
  }
}

// Only the low byte counts: 1 and 255 turn the setting on, 256 leaves it off. The other switches
// here use the same test.
QYV_EXPORT void QYV_CDECL SetOverwrite(int32_t overwrite) { run::OverwriteEarlierRun = (overwrite & 0xFF) != 0; }

// Returns the full length even when the text was cut, so a host can ask with a null buffer and
// then allocate that length plus one.
QYV_EXPORT int32_t QYV_CDECL GetFailureText(char16_t* buffer, int32_t units) {
  try {
    const std::u16string text = platform::FromNarrow(run::FailureText());
    if (buffer != nullptr && units > 0) {
      // One unit is kept for the zero: with 10 units and a text of 25, 9 are copied and 25 is
      // returned.
      const size_t n = std::min(text.size(), static_cast<size_t>(units - 1));
      std::memcpy(buffer, text.data(), n * sizeof(char16_t));
      buffer[n] = 0;
    }
    return static_cast<int32_t>(text.size());
  } catch (...) {
    return 0;
  }
}

QYV_EXPORT void QYV_CDECL SetMetadataPath(const char16_t* path) {
  VqInternalData::MetadataPath = path != nullptr ? path : u"";
}

QYV_EXPORT void QYV_CDECL SetBreakFlag(const unsigned char* flag) {
  // The pointer itself is kept, so the host's byte must outlive the work that watches it.
  VqInternalData::BreakFlag = flag;
}

QYV_EXPORT void QYV_CDECL UseExternStatusStrings(int32_t use) {
  VqInternalData::ExternStatusStrings = (use & 0xFF) != 0;
}

QYV_EXPORT void QYV_CDECL SetRecoverDeleted(int32_t recover) {
  VqInternalData::RecoverDeleted = (recover & 0xFF) != 0;
}

// Zero and negative counts are both stored as 0.
QYV_EXPORT void QYV_CDECL SetJobs(int32_t jobs) { VqInternalData::Jobs = jobs > 0 ? jobs : 0; }

QYV_EXPORT void QYV_CDECL GetSupportedExtensions(char16_t* buffer) {
  if (buffer != nullptr) std::memcpy(buffer, kSupportedExtensions, sizeof(kSupportedExtensions));
}

QYV_EXPORT int32_t QYV_CDECL GetDllVersion(void) { return 0; }

QYV_EXPORT int32_t QYV_CDECL isEnvReady(void) { return GetDllVersion(); }

QYV_EXPORT int32_t QYV_CDECL CheckCommandLineParams(uint32_t* mask, void*, int32_t count) {
  if (mask == nullptr) return 0;
  // Sets one bit for each parameter and keeps those already set: a count of 3 adds 7. The limit of
  // 32 matters because a wider shift is undefined.
  for (int32_t i = 0; i < count && i < 32; ++i) *mask |= uint32_t{1} << i;
  return 0;
}

QYV_EXPORT int32_t QYV_CDECL FileRecover(const char16_t* input, const char16_t* output,
                                         const char*) {
  try {
    return RunRecovery(input, output);
  } catch (...) {
    // Out of memory or another failure below the catalog's own error handling.
    try {
      // Logging can throw too, for instance when memory is short, so it has a try block of its
      // own.
      gLog.Error("FileRecover: the recovery stopped on an unexpected failure");
    } catch (...) {
    }
    return kNoCatalog;
  }
}

QYV_EXPORT int32_t QYV_CDECL LoadVqcmn(void) {
  try {
    return LoadCompanion();
  } catch (...) {
    return kNotFound;
  }
}

QYV_EXPORT int32_t QYV_CDECL RecoveryReport(const char16_t*** first, const char16_t*** second,
                                            const char16_t*** third, const char16_t*** fourth) {
  // Nothing half-built reaches the host: the outputs are null until the arrays exist.
  for (const char16_t*** output : {first, second, third, fourth}) {
    // The host may pass null for an output it does not want.
    if (output != nullptr) *output = nullptr;
  }
  try {
    BuildRecoveryReport(first, second, third, fourth);
  } catch (...) {
  }
  // The result is 0 even after a failure, so the host has to look at the output pointers.
  return 0;
}

QYV_EXPORT int32_t QYV_CDECL SetCodePage(const char16_t* name) {
  if (name == nullptr) return 0;
  try {
    // A null name, a refused code page and an exception all give 0; 1 means accepted.
    return platform::SetNarrowCodePage(platform::ToUtf8(name)) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
