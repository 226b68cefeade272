/*
 * Composes the path of the plug-in next to the running executable, and turns a library at a given
 * path into a table of callable functions. LoadPlugin opens the library first and then looks up
 * the exports by name. Eight exports are required; the others may end up null, so a caller has to
 * test those before calling through them.
 */
#include "host/plugin_library.h"

#include <type_traits>

#include "platform/codepage.h"
#include "platform/module.h"
#include "platform/paths.h"

namespace host {

std::u16string PluginPath() {
  return platform::SplitPath(platform::ExecutablePath()).folder + u"qyvdll." +
         platform::LibraryExtension();
}

bool LoadPlugin(const std::u16string& path, PluginLibrary* plugin, std::string* error) {
  platform::Library library = platform::LoadLibraryAt(path);
  if (library == nullptr) {
    *error = "cannot load the plug-in " + platform::ToUtf8(path) + ": " + platform::LastLoadError();
    return false;
  }
  bool complete = true;
  // The search goes on after a miss, so *error names the last required export that is absent:
  // without SetPassword and FileRecover it names FileRecover.
  auto find = [&](auto* entry, const char* name, bool needed) {
    *entry = reinterpret_cast<std::remove_pointer_t<decltype(entry)>>(platform::FindEntry(library, name));
    if (*entry == nullptr && needed) {
      *error = "the plug-in " + platform::ToUtf8(path) + " has no entry " + name;
      complete = false;
    }
  };
  find(&plugin->DllInitialize, "DllInitialize", true);
  find(&plugin->SetLogPath, "SetLogPath", true);
  find(&plugin->SetPassword, "SetPassword", true);
  find(&plugin->SetOutputFormat, "SetOutputFormat", true);
  find(&plugin->SetBreakFlag, "SetBreakFlag", true);
  find(&plugin->FileRecover, "FileRecover", true);
  find(&plugin->RecoveryReport, "RecoveryReport", true);
  find(&plugin->GetSupportedExtensions, "GetSupportedExtensions", true);
  // From here on a miss leaves a null pointer and touches neither *error nor the result.
  find(&plugin->SetCodePage, "SetCodePage", false);
  find(&plugin->SetDeltaPath, "SetDeltaPath", false);
  find(&plugin->SetMetadataPath, "SetMetadataPath", false);
  find(&plugin->SetRecoverDeleted, "SetRecoverDeleted", false);
  find(&plugin->RecoveryReportText, "RecoveryReportText", false);
  find(&plugin->SetLogLevel, "SetLogLevel", false);
  find(&plugin->SetDiagnose, "SetDiagnose", false);
  find(&plugin->SetTables, "SetTables", false);
  find(&plugin->AddContinuationFile, "AddContinuationFile", false);
  find(&plugin->SetOverwrite, "SetOverwrite", false);
  find(&plugin->GetFailureText, "GetFailureText", false);
  find(&plugin->SetJobs, "SetJobs", false);
  return complete;
}

}  // namespace host
