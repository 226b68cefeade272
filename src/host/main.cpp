// qyv-recover: loads the plug-in, runs one recovery of DATABASE into OUTPUT and prints
// the report.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/plugin_library.h"
#include "host/report_table.h"
#include "host/status_display.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/console.h"
#include "rebuild/tool.h"
#include "run/result_codes.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitEnvironment = 3;
constexpr int kExitNoTables = 4;
constexpr int kExitLosses = 5;  // completed, but damage was met: something is lost
constexpr int kExitCancelled = 130;

// Raised on Ctrl-C; the plug-in polls it.
volatile unsigned char breakByte = 0;
host::StatusDisplay* display = nullptr;

void QYV_CDECL OnStatus(const char16_t* text) {
  if (display != nullptr && text != nullptr) display->OnStatus(text);
}

void QYV_CDECL OnProgress(const char16_t* text, int32_t percent) {
  if (display != nullptr) display->OnProgress(text != nullptr ? text : u"", percent);
}

void Fail(const std::string& message) {
  std::fprintf(stderr, "qyv-recover: %s\n", message.c_str());
}

// Creates path and the folders above it that are missing.
bool MakeFolders(const std::u16string& path) {
  if (platform::IsDirectory(path)) return true;
  std::u16string trimmed = path;
  while (trimmed.size() > 1 && platform::IsSeparator(trimmed.back())) trimmed.pop_back();
  const std::u16string parent = platform::SplitPath(trimmed).folder;
  if (!parent.empty() && parent.size() < trimmed.size() && !MakeFolders(parent)) return false;
  return platform::CreateDirectoryAt(trimmed) || platform::IsDirectory(trimmed);
}

// The first line of a password file, without its line end.
bool ReadPasswordFile(const std::u16string& path, std::u16string* password) {
  std::string text;
  if (!platform::ReadFirstLine(path, &text)) return false;
  *password = platform::FromNarrow(text);
  return true;
}

// ": <why>" from the plug-in, or nothing when it has no text for the failure.
std::string FailureText(const host::PluginLibrary& plugin) {
  if (plugin.GetFailureText == nullptr) return {};
  char16_t text[1024] = {};
  if (plugin.GetFailureText(text, 1024) <= 0) return {};
  return ": " + platform::ToUtf8(text);
}

// A database that a running engine holds may lack what the engine has not written yet.
void WarnWhenHeld(const std::u16string& database) {
  platform::File file;
  if (file.OpenRegularForReading(database) && file.HeldByAnotherProcess())
    Fail("warning: " + platform::ToUtf8(database) +
         " is open in a running database engine; what it has not written to the file yet is "
         "not there, so the recovered state may be incomplete (stop the engine or copy a backup)");
}

host::StatusDisplay::Mode DisplayMode(bool quiet) {
  if (quiet) return host::StatusDisplay::Mode::kQuiet;
  return platform::IsTerminal(platform::StandardStream::kError) ? host::StatusDisplay::Mode::kTerminal
                                                               : host::StatusDisplay::Mode::kPlain;
}

int Run(const host::Options& options) {
  host::PluginLibrary plugin;
  std::string error;
  if (!host::LoadPlugin(host::PluginPath(), &plugin, &error)) {
    Fail(error);
    return kExitEnvironment;
  }
  if (options.extensions) {
    char16_t patterns[64] = {};
    plugin.GetSupportedExtensions(patterns);
    std::fputs((platform::ConsoleText(patterns) + "\n").c_str(), stdout);
    return 0;
  }
  std::u16string password = options.password;
  if (!options.passwordFile.empty() && !ReadPasswordFile(options.passwordFile, &password)) {
    Fail("cannot read the password file " + platform::ToUtf8(options.passwordFile));
    return kExitUsage;
  }

  // The plug-in changes the current directory while it runs: every path is made absolute.
  const std::u16string database = platform::AbsolutePath(options.database);
  const std::u16string output = platform::AbsolutePath(options.output);
  // An existing file is never taken for the folder (its own folder would receive the
  // output); a missing folder would be taken as a file name in its parent.
  if (platform::FileExists(output) || (platform::IsLink(output) && !platform::IsDirectory(output))) {
    Fail("OUTPUT " + platform::ToUtf8(output) + " is an existing file; name a folder");
    return kExitUsage;
  }
  if (!MakeFolders(output)) {
    Fail("cannot create the output folder " + platform::ToUtf8(output));
    return kExitEnvironment;
  }
  WarnWhenHeld(database);

  host::StatusDisplay statusDisplay(DisplayMode(options.quiet));
  display = &statusDisplay;
  // A second Ctrl-C ends the program at once: files under their own names are whole,
  // and the folder stays marked incomplete.
  static std::string secondBreak;
  secondBreak = "\nqyv-recover: stopped at once; " + platform::ToUtf8(output) +
                " is left marked incomplete (qyv-folder.txt)\n";
  platform::InstallBreakHandler(&breakByte, secondBreak.c_str());

  plugin.DllInitialize(nullptr, OnStatus, OnProgress);
  plugin.SetBreakFlag(const_cast<const unsigned char*>(&breakByte));
  plugin.SetLogPath(options.logPath.empty() ? u"" : platform::AbsolutePath(options.logPath).c_str());
  if (options.hasPassword || !options.passwordFile.empty()) plugin.SetPassword(password.c_str());
  if (options.hasFormat) plugin.SetOutputFormat(options.format.c_str());
  if (!options.deltaPath.empty()) {
    if (plugin.SetDeltaPath == nullptr) {
      Fail("the plug-in cannot read a delta file named by --delta");
      return kExitEnvironment;
    }
    plugin.SetDeltaPath(platform::AbsolutePath(options.deltaPath).c_str());
  }
  if (!options.logLevel.empty() || options.diagnose || !options.tables.empty()) {
    if (plugin.SetLogLevel == nullptr || plugin.SetDiagnose == nullptr || plugin.SetTables == nullptr) {
      Fail("the plug-in knows no --log-level, --diagnose or --tables");
      return kExitEnvironment;
    }
  }
  if (plugin.SetLogLevel != nullptr) {
    const std::u16string& level = options.logLevel;
    plugin.SetLogLevel(level == u"error" ? 0 : level == u"warning" ? 1 : level == u"debug" ? 3 : 2);
  }
  if (plugin.SetDiagnose != nullptr) plugin.SetDiagnose(options.diagnose ? 1 : 0);
  if (plugin.SetTables != nullptr) plugin.SetTables(options.tables.c_str());
  if (!options.continuationFiles.empty() || options.overwrite) {
    if (plugin.AddContinuationFile == nullptr || plugin.SetOverwrite == nullptr) {
      Fail("the plug-in takes neither --continuation nor --overwrite");
      return kExitEnvironment;
    }
  }
  if (plugin.AddContinuationFile != nullptr) {
    plugin.AddContinuationFile(u"");
    for (const std::u16string& file : options.continuationFiles)
      plugin.AddContinuationFile(platform::AbsolutePath(file).c_str());
  }
  if (plugin.SetOverwrite != nullptr) plugin.SetOverwrite(options.overwrite ? 1 : 0);
  if (!options.metadataPath.empty()) {
    if (plugin.SetMetadataPath == nullptr) {
      Fail("the plug-in cannot take definitions from a donor named by --metadata");
      return kExitEnvironment;
    }
    plugin.SetMetadataPath(platform::AbsolutePath(options.metadataPath).c_str());
  }
  if (options.deleted) {
    if (plugin.SetRecoverDeleted == nullptr) {
      Fail("the plug-in cannot write deleted rows (no SetRecoverDeleted)");
      return kExitEnvironment;
    }
    plugin.SetRecoverDeleted(1);
  }

  if (!options.jobs.empty() && plugin.SetJobs != nullptr)
    plugin.SetJobs(static_cast<int32_t>(std::stoi(platform::ToUtf8(options.jobs))));

  // The plug-in drops the last character of its input argument.
  const std::u16string input = database + u" ";
  const int32_t result = plugin.FileRecover(input.c_str(), output.c_str(), "");
  statusDisplay.Finish();
  display = nullptr;

  // A run that reached the passes leaves a report, also when it stopped early.
  if (result == kOk || result == kWriteFailed || result == kBreak) {
    const char16_t** labels = nullptr;
    const char16_t** values = nullptr;
    const char16_t** levels = nullptr;
    const char16_t** notes = nullptr;
    plugin.RecoveryReport(&labels, &values, &levels, &notes);
    std::fputs(host::FormatReport(labels, values, levels).c_str(), stdout);
    if (plugin.RecoveryReportText != nullptr) {
      std::fputs(("\n" + platform::ConsoleText(plugin.RecoveryReportText(0))).c_str(), stdout);
    }
    std::fflush(stdout);
    // A run that completed but read not one user table recovered nothing of the data.
    if (result == kOk && host::ReportCount(labels, values, u"Tables") == 0) {
      Fail("not one user table could be read from " + platform::ToUtf8(database) +
           "; the rebuild folder holds no table");
      return kExitNoTables;
    }
  }
  // Damage met: the run completed with losses, said in one line.
  bool losses = false;
  if (result == kOk) {
    const char16_t** labels = nullptr;
    const char16_t** values = nullptr;
    const char16_t** levels = nullptr;
    const char16_t** notes = nullptr;
    plugin.RecoveryReport(&labels, &values, &levels, &notes);
    losses = host::ReportLosses(levels);
    if (losses) {
      const std::string summary =
          plugin.RecoveryReportText != nullptr ? platform::ConsoleText(plugin.RecoveryReportText(1)) : "damage found";
      Fail("completed with losses: " + summary + " (see report.txt in " + platform::ToUtf8(output) + ")");
    }
  }
  if (result == kOk && options.rebuild) {
    // One command from the damaged file to a working database.
    rebuild::Options rebuildOptions;
    rebuildOptions.folder = output;
    rebuildOptions.database = options.rebuildDatabase;
    rebuildOptions.quiet = options.quiet;
    const int rebuilt = rebuild::RebuildFolder(rebuildOptions);
    return rebuilt != 0 ? rebuilt : losses ? kExitLosses : 0;
  }
  if (result == kOk) return losses ? kExitLosses : 0;
  Fail("error " + std::to_string(result) + ": " + ResultCodeMeaning(result) + FailureText(plugin));
  return result == kBreak ? kExitCancelled : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  platform::PrepareConsole();

  host::Options options;
  std::string error;
  if (!host::ParseOptions(platform::CommandLineArguments(argc, argv), &options, &error)) {
    Fail(error);
    std::fputs("Usage: qyv-recover [options] DATABASE OUTPUT (see --help)\n", stderr);
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(host::HelpText().c_str(), stdout);
    return 0;
  }
  try {
    return Run(options);
  } catch (const std::exception& failure) {
    Fail(failure.what());
    return kExitFailed;
  }
}
