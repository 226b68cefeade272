/*
 * Runs one rebuild from options to exit status. RebuildFolder orders the scripts, checks the
 * folder's recorded state, fills the run's settings, loads the client library and only then starts
 * the run, so a failure in those steps returns before any script runs. During the run a progress
 * line serves both the reports and the share done, and a shared byte carries a cancel request. The
 * summary is printed for each outcome of the run, before the outcome is turned into a message and
 * exit status.
 */
#include "rebuild/tool.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "rebuild/client_library.h"
#include "rebuild/progress_line.h"
#include "rebuild/rebuild_run.h"
#include "rebuild/script_order.h"
#include "script/text/folder_record.h"

namespace {

// Its address goes to both the break handler and the run. It is volatile so that a change made
// outside the normal flow is read from memory and not from a cached copy.
volatile unsigned char breakByte = 0;

}  // namespace

namespace rebuild {

void Fail(const std::string& message) {
  std::fprintf(stderr, "qyv-rebuild: %s\n", message.c_str());
}

}  // namespace rebuild

namespace {

// A local DATABASE is made absolute; a server connection string stays as it is.
std::string DatabaseArgument(const std::u16string& database) {
  const std::string narrow = platform::ToNarrow(database);
  const size_t colon = narrow.find(':');
  // No colon means a plain path. A colon at index 1 followed by a slash or backslash is a drive,
  // so C:\data\x.fdb is local, while host:/data/x.fdb has its colon further on and is passed
  // unchanged.
  const bool local = colon == std::string::npos ||
                     (colon == 1 && narrow.size() > 2 && (narrow[2] == '\\' || narrow[2] == '/'));
  return local ? platform::ToNarrow(platform::AbsolutePath(database)) : narrow;
}

std::string Number(uint64_t value) {
  std::string digits = std::to_string(value), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets one
    // before index 1 (six left) and index 4 (three left), giving 1,234,567.
    if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

void PrintSummary(const rebuild::RunCounts& counts, double seconds, const std::string& database) {
  char time[32];
  std::snprintf(time, sizeof time, "%.2f s", seconds);
  // A run too short to measure shows 0 here, which avoids a division by zero.
  const uint64_t perSecond = seconds > 0 ? static_cast<uint64_t>(static_cast<double>(counts.rows) / seconds) : 0;
  std::printf("database     %s\n", database.c_str());
  if (counts.pageSize != 0) std::printf("page size    %u\n", static_cast<unsigned>(counts.pageSize));
  std::printf("scripts      %s\n", Number(counts.scripts).c_str());
  std::printf("statements   %s\n", Number(counts.statements).c_str());
  std::printf("tables       %s\n", Number(counts.tables).c_str());
  std::printf("rows         %s\n", Number(counts.rows).c_str());
  // Rows that no prepared statement took: each prepared anew by the engine.
  if (counts.rowsAsWritten != 0) std::printf("  as written %s\n", Number(counts.rowsAsWritten).c_str());
  std::printf("blobs        %s\n", Number(counts.blobs).c_str());
  std::printf("errors       %s\n", Number(counts.errors).c_str());
  // Objects the engine cannot hold (partial indices before Firebird 5), each reported.
  if (counts.leftOut != 0) std::printf("left out     %s\n", Number(counts.leftOut).c_str());
  std::printf("time         %s\n", time);
  std::printf("rows/s       %s\n", Number(perSecond).c_str());
  std::fflush(stdout);
}

}  // namespace

namespace rebuild {

int RebuildFolder(const Options& options) {
  const std::u16string folder = platform::AbsolutePath(options.folder);
  std::vector<std::string> scripts;
  std::string error;
  if (!ScriptOrder(folder, &scripts, &error)) {
    Fail(error);
    return kExitEnvironment;
  }
  // A folder is rebuilt as if whole only when the recovery marked it complete.
  script::FolderState state;
  // The result is not tested; the fields of state decide below, and state.present separates a
  // recorded reason from a folder without a record.
  script::ReadFolderState(folder, &state);
  if (!state.complete && !options.partial) {
    Fail(platform::ToUtf8(folder) + " is not marked complete: " +
         (state.present ? state.reason
                        : std::string("it has no ") + platform::ToUtf8(std::u16string(script::kFolderStateName)) +
                              ", which a finished recovery writes") +
         "; --partial rebuilds what it holds");
    return kExitEnvironment;
  }
  if (!state.complete && !options.quiet)
    Fail("warning: " + platform::ToUtf8(folder) + " is incomplete (" +
         (state.present ? state.reason : std::string("not marked complete")) + "); it is rebuilt as far as it goes");
  RunSettings settings;
  settings.folder = folder;
  settings.replace = options.replace;
  settings.sourcePath = state.source;
  settings.hasSourceId = state.hasSourceId;
  settings.sourceId = state.sourceId;
  settings.finalDialect = state.finalDialect;
  // Left unset when no database was named, so the run can tell that case from a given one.
  if (!options.database.empty()) settings.database = DatabaseArgument(options.database);
  settings.user = platform::ToNarrow(options.user);
  if (!options.passwordFile.empty()) {
    if (!platform::ReadFirstLine(options.passwordFile, &settings.password)) {
      Fail("cannot read the password file " + platform::ToUtf8(options.passwordFile));
      return kExitUsage;
    }
    // A separate flag keeps an empty first line, which is still a password, apart from no password
    // file at all.
    settings.hasPassword = true;
  }
  settings.pageSize = options.pageSize;
  settings.charset = platform::ToNarrow(options.charset);

  ClientLibrary client;
  const std::u16string clientName = options.client.empty() ? DefaultClientName() : options.client;
  if (!LoadClientLibrary(clientName, &client, &error)) {
    Fail(error);
    return kExitEnvironment;
  }

  rebuild::ProgressLine::Mode mode = rebuild::ProgressLine::Mode::kQuiet;
  if (!options.quiet)
    mode = platform::IsTerminal(platform::StandardStream::kError) ? rebuild::ProgressLine::Mode::kTerminal
                                                                 : rebuild::ProgressLine::Mode::kPlain;
  // Declared before the run because the run's report callback holds a reference to it, so it must
  // be destroyed later.
  rebuild::ProgressLine progress(mode);
  platform::InstallBreakHandler(&breakByte);

  // The settings are moved from here and must not be read afterwards; the database shown in the
  // summary comes from the run itself.
  rebuild::RebuildRun run(client, std::move(settings));
  run.report = [&progress](const std::string& text) { progress.Message(text); };
  const auto start = std::chrono::steady_clock::now();
  const rebuild::RebuildRun::Outcome outcome = run.Run(
      scripts, [&progress](const std::string& script, double share) { progress.Show(script, share); },
      &breakByte);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  progress.Finish();
  PrintSummary(run.counts(), seconds, run.database());
  switch (outcome) {
    case rebuild::RebuildRun::Outcome::kFatal:
      Fail(run.fatal());
      return kExitEnvironment;
    case rebuild::RebuildRun::Outcome::kCancelled:
      Fail("cancelled; what was loaded is committed");
      return kExitCancelled;
    case rebuild::RebuildRun::Outcome::kDone:
      break;
  }
  // Failed statements do not make the outcome fatal: the run reaches kDone and only this count
  // turns the status into kExitFailed.
  if (run.counts().errors != 0) {
    Fail(std::to_string(run.counts().errors) + " statement(s) failed");
    return kExitFailed;
  }
  return 0;
}

}  // namespace rebuild
