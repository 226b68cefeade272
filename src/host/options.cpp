#include "host/options.h"

#include "platform/codepage.h"

namespace host {
namespace {

// Options that take a value, and where the value goes.
struct ValueOption {
  const char16_t* name;
  std::u16string Options::*field;
  bool Options::*present;
};

const ValueOption kValueOptions[] = {
    {u"--log", &Options::logPath, nullptr},
    {u"--password", &Options::password, &Options::hasPassword},
    {u"--password-file", &Options::passwordFile, nullptr},
    {u"--format", &Options::format, &Options::hasFormat},
    {u"--codepage", &Options::codePage, nullptr},
    {u"--delta", &Options::deltaPath, nullptr},
    {u"--jobs", &Options::jobs, nullptr},
};

}  // namespace

bool ParseOptions(const std::vector<std::u16string>& arguments, Options* options,
                  std::string* error) {
  std::vector<std::u16string> names;
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::u16string& argument = arguments[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != u'-') {
      names.push_back(argument);
      continue;
    }
    if (argument == u"--") {
      optionsEnded = true;
      continue;
    }
    if (argument == u"--help" || argument == u"-h") {
      options->help = true;
      continue;
    }
    if (argument == u"--extensions") {
      options->extensions = true;
      continue;
    }
    if (argument == u"--deleted") {
      options->deleted = true;
      continue;
    }
    if (argument == u"--quiet" || argument == u"-q") {
      options->quiet = true;
      continue;
    }
    if (argument == u"--rebuild" || argument.compare(0, 10, u"--rebuild=") == 0) {
      options->rebuild = true;
      if (argument.size() > 10) options->rebuildDatabase = argument.substr(10);
      continue;
    }
    const size_t equals = argument.find(u'=');
    const std::u16string name = argument.substr(0, equals);
    const ValueOption* match = nullptr;
    for (const ValueOption& option : kValueOptions) {
      if (name == option.name) match = &option;
    }
    if (match == nullptr) {
      *error = "unknown option " + platform::ToUtf8(argument);
      return false;
    }
    std::u16string value;
    if (equals != std::u16string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      *error = "option " + platform::ToUtf8(name) + " needs a value";
      return false;
    }
    options->*(match->field) = value;
    if (match->present != nullptr) options->*(match->present) = true;
  }
  if (options->help || options->extensions) return true;
  if (names.size() != 2) {
    *error = names.size() < 2 ? "DATABASE and OUTPUT are needed" : "too many arguments";
    return false;
  }
  if (options->hasPassword && !options->passwordFile.empty()) {
    *error = "--password and --password-file exclude each other";
    return false;
  }
  if (!options->jobs.empty() &&
      (options->jobs.size() > 4 || options->jobs.find_first_not_of(u"0123456789") != std::u16string::npos ||
       options->jobs == u"0" || options->jobs.find_first_not_of(u'0') == std::u16string::npos)) {
    *error = "--jobs takes a number of workers from 1 to 9999";
    return false;
  }
  options->database = names[0];
  options->output = names[1];
  return true;
}

std::string HelpText() {
  return "Usage: qyv-recover [options] DATABASE OUTPUT\n"
         "\n"
         "Recovers what is left in a damaged Firebird or InterBase database file\n"
         "(*.fdb, *.gdb, *.ib) without a database engine and writes a rebuild folder:\n"
         "SQL scripts, blob data files and runme.bat / runme.sh, which recreate the\n"
         "database with isql.\n"
         "\n"
         "  DATABASE              the damaged database file (its continuation files are\n"
         "                        found through its header)\n"
         "  OUTPUT                the folder that receives the rebuild files; created when\n"
         "                        it does not exist\n"
         "\n"
         "Options:\n"
         "  --log FILE            append a diagnostic log of every step to FILE\n"
         "  --password PW         administrator password written into the rebuild scripts\n"
         "                        (default dbadminpw); other users of this machine can see\n"
         "                        a command line, so prefer --password-file\n"
         "  --password-file FILE  read that password from the first line of FILE\n"
         "  --format EXT          extension of the output name derived from the database\n"
         "                        name, such as .sql or *.sql; .* keeps the database's own\n"
         "  --codepage NAME       code set of the scripts and the log, such as UTF-8 or\n"
         "                        CP1251 (POSIX; default: the code set of the locale)\n"
         "  --rebuild[=DATABASE]  then build the database from the folder with qyv-rebuild\n"
         "                        (default: the file that database.sql creates, in OUTPUT)\n"
         "  --delta FILE          the delta file of a database locked for backup (default:\n"
         "                        the one its header names, or DATABASE.delta)\n"
         "  --deleted             also write the rows that committed deletes left in the\n"
         "                        file, each table's into its own table <table>_DELETED\n"
         "  --jobs N              workers that decode and write the rows (default: one per\n"
         "                        processor); the output is the same for every N\n"
         "  --quiet               show no status or progress, only errors and the report\n"
         "  --extensions          print the database file patterns the plug-in reads\n"
         "  --help                show this text\n"
         "\n"
         "Status and a progress bar go to the standard error stream (plain lines when it\n"
         "is not a terminal), the report of what was recovered to the standard output.\n"
         "Ctrl-C asks the recovery to stop; a second Ctrl-C ends the program at once.\n"
         "\n"
         "Exit status: 0 when the recovery completed; 1 when it failed (the result code\n"
         "and its meaning are printed); 2 for a wrong command line; 3 when the plug-in\n"
         "cannot be loaded or the output folder cannot be created; 130 when cancelled.\n"
         "With --rebuild, after a completed recovery: the exit status of qyv-rebuild.\n";
}

}  // namespace host
