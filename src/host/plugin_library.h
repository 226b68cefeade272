// The plug-in as the host sees it: the library loaded at run time from the host's own
// folder and the exports it calls.
#pragma once
#include <string>

#include "plugin/qyvdll.h"

namespace host {

struct PluginLibrary {
  DllInitializeFn DllInitialize = nullptr;
  SetTextFn SetLogPath = nullptr;
  SetTextFn SetPassword = nullptr;
  SetTextFn SetOutputFormat = nullptr;
  SetBreakFlagFn SetBreakFlag = nullptr;
  FileRecoverFn FileRecover = nullptr;
  RecoveryReportFn RecoveryReport = nullptr;
  GetSupportedExtensionsFn GetSupportedExtensions = nullptr;
  SetCodePageFn SetCodePage = nullptr;  // optional
  SetTextFn SetDeltaPath = nullptr;     // optional
  SetTextFn SetMetadataPath = nullptr;  // optional
  SetRecoverDeletedFn SetRecoverDeleted = nullptr;  // optional
  RecoveryReportTextFn RecoveryReportText = nullptr;  // optional
  SetLevelFn SetLogLevel = nullptr;                   // optional
  SetLevelFn SetDiagnose = nullptr;                   // optional
  SetTextFn SetTables = nullptr;                      // optional
  SetTextFn AddContinuationFile = nullptr;          // optional
  SetOverwriteFn SetOverwrite = nullptr;            // optional
  GetFailureTextFn GetFailureText = nullptr;        // optional
  SetJobsFn SetJobs = nullptr;                      // optional
};

// "qyvdll.<library extension>" in the folder of the running executable.
std::u16string PluginPath();

// Loads the plug-in at path and looks up its exports. false with *error set when the
// library or one of the exports it needs is missing.
bool LoadPlugin(const std::u16string& path, PluginLibrary* plugin, std::string* error);

}  // namespace host
