/*
 * Turns the command line into an Options record and supplies the help text. ParseOptions works in
 * two stages: a loop stores each option in its field and collects the remaining arguments as
 * names, then checks look at the result as a whole, so the order of options and names on the
 * command line is free. A failure returns false with a message in error and leaves the fields set
 * so far, so the record is meant for use only after true. Options that take one value are driven
 * by a table; flags, --rebuild and --continuation have their own branches.
 */
#include "host/options.h"

#include "platform/codepage.h"

namespace host {
namespace {

// Options that take a value, and where the value goes.
struct ValueOption {
  const char16_t* name;
  // A pointer to member, so that one piece of parsing code can fill whichever field the table row
  // names.
  std::u16string Options::*field;
  // Null where an empty value may count as not given. The password and the format have a flag,
  // which tells "--password=" (an empty password) from no option at all.
  bool Options::*present;
};

// A new option with a single text value needs just a row here and its field; the loop then accepts
// both "--name value" and "--name=value". The help text is separate and has to be extended by
// hand.
const ValueOption kValueOptions[] = {
    {u"--log", &Options::logPath, nullptr},
    {u"--password", &Options::password, &Options::hasPassword},
    {u"--password-file", &Options::passwordFile, nullptr},
    {u"--format", &Options::format, &Options::hasFormat},
    {u"--delta", &Options::deltaPath, nullptr},
    {u"--log-level", &Options::logLevel, nullptr},
    {u"--tables", &Options::tables, nullptr},
    {u"--metadata", &Options::metadataPath, nullptr},
    {u"--jobs", &Options::jobs, nullptr},
};

// An extension the output name can take: ".*" (the database's own), or a dot (after an
// optional "*") and 1 to 16 letters, digits or underscores.
bool IsOutputFormat(const std::u16string& format) {
  // Accepted as a whole, since the character check below refuses an asterisk after the dot; "*.*"
  // therefore fails.
  if (format == u".*") return true;
  // Index of the dot: 0 for ".sql", 1 for "*.sql".
  const size_t dot = format.size() > 1 && format[0] == u'*' ? 1 : 0;
  // The length is tested before format[dot] is read. For "*.sql" dot is 1, so 3 to 18 characters
  // pass, which leaves 1 to 16 after the dot.
  if (format.size() < dot + 2 || format.size() > dot + 17 || format[dot] != u'.') return false;
  for (size_t i = dot + 1; i < format.size(); ++i) {
    const char16_t c = format[i];
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
          c == u'_'))
      return false;
  }
  return true;
}

}  // namespace

bool ParseOptions(const std::vector<std::u16string>& arguments, Options* options,
                  std::string* error) {
  std::vector<std::u16string> names;
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::u16string& argument = arguments[i];
    // An empty argument and a lone "-" count as names, as does everything after "--".
    if (optionsEnded || argument.size() < 2 || argument[0] != u'-') {
      names.push_back(argument);
      continue;
    }
    if (argument == u"--") {
      // The marker itself is dropped. It lets a name begin with a dash: "-- -old.fdb out" gives
      // the names "-old.fdb" and "out".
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
    if (argument == u"--diagnose") {
      options->diagnose = true;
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
    // The prefix with its equals sign is 10 characters long. The database can be given only after
    // that sign: in "--rebuild x" the x becomes a name. "--rebuild=" with nothing behind it acts
    // like the plain "--rebuild".
    if (argument == u"--rebuild" || argument.compare(0, 10, u"--rebuild=") == 0) {
      options->rebuild = true;
      if (argument.size() > 10) options->rebuildDatabase = argument.substr(10);
      continue;
    }
    if (argument == u"--overwrite") {
      options->overwrite = true;
      continue;
    }
    const size_t equals = argument.find(u'=');
    // Without an equals sign the position is npos and substr yields the whole argument. The split
    // is at the first sign, so "--log=a=b.txt" gives the value "a=b.txt".
    const std::u16string name = argument.substr(0, equals);
    if (name == u"--continuation") {
      // Repeatable: each names one more file.
      if (equals == std::u16string::npos && i + 1 >= arguments.size()) {
        *error = "option --continuation needs a value";
        return false;
      }
      // The increment consumes the next argument, which the check above has shown to exist.
      options->continuationFiles.push_back(equals != std::u16string::npos ? argument.substr(equals + 1)
                                                                          : arguments[++i]);
      continue;
    }
    // Flags were compared as whole arguments above, so "--quiet=1" also arrives here, finds no row
    // and is refused as unknown.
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
      // The next argument is taken whatever it looks like, so a value may begin with a dash.
      value = arguments[++i];
    } else {
      *error = "option " + platform::ToUtf8(name) + " needs a value";
      return false;
    }
    // A repeated option replaces the earlier value, unlike --continuation, which collects them.
    options->*(match->field) = value;
    if (match->present != nullptr) options->*(match->present) = true;
  }
  // These two need no names, so the checks below are skipped and database and output stay unset.
  // An unknown option or a lacking value has already failed in the loop, even beside --help.
  if (options->help || options->extensions) return true;
  if (names.size() != 2) {
    *error = names.size() < 2 ? "DATABASE and OUTPUT are needed" : "too many arguments";
    return false;
  }
  // Tests the flag, not the text, so that "--format=" is refused as no valid extension.
  if (options->hasFormat && !IsOutputFormat(options->format)) {
    *error = "--format takes an extension such as .sql, *.sql or .* (not \"" +
             platform::ToUtf8(options->format) + "\")";
    return false;
  }
  // An empty level passes as not given; the caller then uses the info level.
  if (!options->logLevel.empty() && options->logLevel != u"error" && options->logLevel != u"warning" &&
      options->logLevel != u"info" && options->logLevel != u"debug") {
    *error = "--log-level takes error, warning, info or debug";
    return false;
  }
  if (options->diagnose && options->rebuild) {
    *error = "--diagnose writes no scripts to rebuild from: it excludes --rebuild";
    return false;
  }
  // The flag makes even an empty --password conflict with a password file.
  if (options->hasPassword && !options->passwordFile.empty()) {
    *error = "--password and --password-file exclude each other";
    return false;
  }
  // Digits alone, at most four, keep the caller's std::stoi from throwing. Leading zeros are fine:
  // "0008" means 8, while "000" is refused because it holds no other digit.
  if (!options->jobs.empty() &&
      (options->jobs.size() > 4 || options->jobs.find_first_not_of(u"0123456789") != std::u16string::npos ||
       options->jobs == u"0" || options->jobs.find_first_not_of(u'0') == std::u16string::npos)) {
    *error = "--jobs takes a number of workers from 1 to 9999";
    return false;
  }
  // Order decides the meaning: the first name is the file to read, the second the folder to write.
  options->database = names[0];
  options->output = names[1];
  return true;
}

// The option names, defaults and exit statuses told here are set elsewhere, in the parser above
// and in the main program, so a change there has to be repeated in this text.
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
         "  --log-level LEVEL     what the log says: error, warning (and every loss,\n"
         "                        once, with its table and row or page), info (and every\n"
         "                        step; the default) or debug (and the trace of values)\n"
         "  --password PW         administrator password written into the rebuild scripts\n"
         "                        (default dbadminpw); other users of this machine can see\n"
         "                        a command line, so prefer --password-file\n"
         "  --password-file FILE  read that password from the first line of FILE\n"
         "  --format EXT          extension of the output name derived from the database\n"
         "                        name, such as .sql or *.sql; .* keeps the database's own\n"
         "  --rebuild[=DATABASE]  then build the database from the folder with qyv-rebuild\n"
         "                        (default: the file that database.sql creates, in OUTPUT)\n"
         "  --delta FILE          the delta file of a database locked for backup (default:\n"
         "                        the one its header names, or DATABASE.delta)\n"
         "  --continuation FILE   a continuation file of DATABASE outside its folder, which\n"
         "                        its header names (repeatable); other continuation files\n"
         "                        are read only from the folder of DATABASE\n"
         "  --overwrite           OUTPUT holds an earlier run: remove that run's files (and\n"
         "                        nothing else) first; without it such a folder is refused\n"
         "  --metadata DONOR      another copy of the database (older, restored from a\n"
         "                        backup, or made from its DDL) whose catalog gives the\n"
         "                        names and definitions the damaged one lost\n"
         "  --deleted             also write the rows that committed deletes left in the\n"
         "                        file, each table's into its own table <table>_DELETED\n"
         "  --diagnose            read the whole file and write only the report files\n"
         "                        (report.json, report.txt, report.html), no script\n"
         "  --tables LIST         recover only these user tables (names separated by\n"
         "                        commas), with their constraints, indices and triggers\n"
         "  --jobs N              workers that decode and write the rows (default: one per\n"
         "                        processor); the output is the same for every N\n"
         "  --quiet               show no status or progress, only errors and the report\n"
         "  --extensions          print the database file patterns the plug-in reads\n"
         "  --help                show this text\n"
         "\n"
         "Status and a progress bar go to the standard error stream (plain lines when it\n"
         "is not a terminal), the report of what was recovered to the standard output.\n"
         "Ctrl-C asks the recovery to stop; a second Ctrl-C ends the program at once.\n"
         "OUTPUT is marked complete (qyv-folder.txt) only when every script was written;\n"
         "an OUTPUT that is an existing file is a wrong command line.\n"
         "\n"
         "The report of what was found and lost is written into OUTPUT as report.txt,\n"
         "report.json and report.html (a map of the file's pages).\n"
         "\n"
         "Exit status:\n"
         "  0    the recovery completed and nothing damaged was met\n"
         "  1    the recovery failed (the result code and its meaning are printed)\n"
         "  2    a wrong command line\n"
         "  3    the plug-in cannot be loaded or the output folder cannot be created\n"
         "  4    the recovery completed, but not one user table could be read\n"
         "  5    the recovery completed with losses (a line on the standard error says\n"
         "       what was lost; report.txt says where)\n"
         "  130  cancelled\n"
         "With --rebuild, after a completed recovery: the exit status of qyv-rebuild when\n"
         "it is not 0, else that of the recovery.\n";
}

}  // namespace host
