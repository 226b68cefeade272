// qyv-rebuild: builds a working database from a rebuild folder through the engine's
// client library.
#include <clocale>
#include <cstdio>
#include <exception>
#include <string>

#include "platform/console.h"
#include "rebuild/options.h"
#include "rebuild/tool.h"

// Reads the command line into one Options, answers a bad line or a help request itself, and
// otherwise exits with the status RebuildFolder returns.
int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  platform::PrepareConsole();
  rebuild::Options options;
  std::string error;
  if (!rebuild::ParseOptions(platform::CommandLineArguments(argc, argv), &options, &error)) {
    rebuild::Fail(error);
    std::fputs("Usage: qyv-rebuild [options] FOLDER [DATABASE] (see --help)\n", stderr);
    return rebuild::kExitUsage;
  }
  if (options.help) {
    std::fputs(rebuild::HelpText().c_str(), stdout);
    return 0;
  }
  // An exception from the rebuild ends as one printed message and kExitFailed; uncaught, it would
  // terminate the program without that status.
  try {
    return rebuild::RebuildFolder(options);
  } catch (const std::exception& failure) {
    rebuild::Fail(failure.what());
    return rebuild::kExitFailed;
  }
}
