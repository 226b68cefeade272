// qyv-recover: loads the plug-in, runs one recovery of DATABASE into OUTPUT and prints
// the report.
#include <clocale>
#include <cstdio>
#include <string>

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
  if (!options.codePage.empty() &&
      (plugin.SetCodePage == nullptr || plugin.SetCodePage(options.codePage.c_str()) == 0)) {
    Fail("code page " + platform::ToUtf8(options.codePage) + " cannot be used here");
    return kExitUsage;
  }

  std::u16string password = options.password;
  if (!options.passwordFile.empty() && !ReadPasswordFile(options.passwordFile, &password)) {
    Fail("cannot read the password file " + platform::ToUtf8(options.passwordFile));
    return kExitUsage;
  }

  // The plug-in changes the current directory while it runs: every path is made absolute.
  const std::u16string database = platform::AbsolutePath(options.database);
  const std::u16string output = platform::AbsolutePath(options.output);
  // A missing folder would be taken as a file name in its parent.
  if (!platform::FileExists(output) && !MakeFolders(output)) {
    Fail("cannot create the output folder " + platform::ToUtf8(output));
    return kExitEnvironment;
  }

  host::StatusDisplay statusDisplay(DisplayMode(options.quiet));
  display = &statusDisplay;
  platform::InstallBreakHandler(&breakByte);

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
    std::fflush(stdout);
    // A run that completed but read not one user table recovered nothing of the data.
    if (result == kOk && host::ReportCount(labels, values, u"Tables") == 0) {
      Fail("not one user table could be read from " + platform::ToUtf8(database) +
           "; the rebuild folder holds no table");
      return kExitNoTables;
    }
  }
  if (result == kOk && options.rebuild) {
    // One command from the damaged file to a working database.
    rebuild::Options rebuildOptions;
    rebuildOptions.folder = output;
    rebuildOptions.database = options.rebuildDatabase;
    rebuildOptions.quiet = options.quiet;
    return rebuild::RebuildFolder(rebuildOptions);
  }
  if (result == kOk) return 0;
  Fail("error " + std::to_string(result) + ": " + ResultCodeMeaning(result));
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
