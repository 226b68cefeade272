/*
 * Turns the argument list into an Options in one pass from left to right, stopping at the first
 * mistake with a message in *error. Flags are matched one by one, options with a value through a
 * table, and arguments that are not options are kept as positional names. Checks that need the
 * whole line, the number of names and the character set, wait until the pass is over.
 */
#include "rebuild/options.h"

#include "platform/codepage.h"

namespace rebuild {

namespace {

struct ValueOption {
  const char16_t* name;
  std::u16string Options::*field;
};

// A null field marks the page size, the one value that is checked and converted to a number
// instead of stored as text; a second null entry would be read as a page size too.
const ValueOption kValueOptions[] = {
    {u"--client", &Options::client},         {u"--user", &Options::user},
    {u"--password-file", &Options::passwordFile}, {u"--charset", &Options::charset},
    {u"--page-size", nullptr},
};

// Accepts a power of two from 4096 to 32768: 8192 & 8191 is 0 and passes, 12288 & 12287 is 8192
// and is refused. *size is written only on success.
bool PageSize(const std::u16string& text, uint32_t* size) {
  uint32_t value = 0;
  // Five digits at most keep the value at 99999 or less, far inside 32 bits.
  if (text.empty() || text.size() > 5) return false;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + static_cast<uint32_t>(c - u'0');
  }
  // The engines make no smaller page (Firebird 3 and later raise 1024 and 2048 to 4096);
  // Firebird 3 makes 16384 of 32768.
  if (value < 4096 || value > 32768 || (value & (value - 1)) != 0) return false;
  *size = value;
  return true;
}

// ASCII letters, digits and underscores, compared by range so that the locale set in main has no
// say; a name with a blank or a quote is refused.
bool PlainName(const std::u16string& text) {
  if (text.empty() || text.size() > 63) return false;
  for (char16_t c : text) {
    const bool plain = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                       c == u'_';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

// On failure *options may already hold values read before the mistake; folder and database are set
// only once everything has passed.
bool ParseOptions(const std::vector<std::u16string>& arguments, Options* options, std::string* error) {
  std::vector<std::u16string> names;
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::u16string& argument = arguments[i];
    // A lone "-" counts as a name, and after "--" so does everything, which lets a folder name
    // begin with a dash.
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
    if (argument == u"--quiet" || argument == u"-q") {
      options->quiet = true;
      continue;
    }
    if (argument == u"--replace") {
      options->replace = true;
      continue;
    }
    if (argument == u"--partial") {
      options->partial = true;
      continue;
    }
    // Only the first '=' splits: --user=a=b gives the value a=b. Without one, npos makes substr
    // take the whole argument as the name.
    const size_t equals = argument.find(u'=');
    const std::u16string name = argument.substr(0, equals);
    const ValueOption* match = nullptr;
    for (const ValueOption& option : kValueOptions)
      if (name == option.name) match = &option;
    if (match == nullptr) {
      *error = "unknown option " + platform::ToUtf8(argument);
      return false;
    }
    std::u16string value;
    if (equals != std::u16string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // Moving i on keeps the loop from reading the value again as an argument of its own; it is
      // taken even when it starts with a dash.
      value = arguments[++i];
    } else {
      *error = "option " + platform::ToUtf8(name) + " needs a value";
      return false;
    }
    if (match->field == nullptr) {
      if (!PageSize(value, &options->pageSize)) {
        *error = "--page-size takes 4096, 8192, 16384 or 32768 (32768 from Firebird 4 on)";
        return false;
      }
    } else {
      options->*(match->field) = value;
    }
  }
  // Help needs no FOLDER, so it returns before the names are counted; an unknown option anywhere
  // on the line has already failed by now.
  if (options->help) return true;
  if (names.empty() || names.size() > 2) {
    *error = names.empty() ? "FOLDER is needed" : "too many arguments";
    return false;
  }
  // The character set is written into the creating statement's parameters by name.
  if (!options->charset.empty() && !PlainName(options->charset)) {
    *error = "--charset takes a character set name such as UTF8 or WIN1252";
    return false;
  }
  options->folder = names[0];
  if (names.size() == 2) options->database = names[1];
  return true;
}

// Written by hand, apart from kValueOptions and the parsing loop: an option added or changed there
// needs its line here as well.
std::string HelpText() {
  return "Usage: qyv-rebuild [options] FOLDER [DATABASE]\n"
         "\n"
         "Rebuilds a database from the rebuild folder that qyv-recover wrote: runs its\n"
         "scripts in the order of runme.sh / runme.bat through the engine's client\n"
         "library, rows as prepared statements with bound values and blobs through the\n"
         "blob API (the function module is not needed). Database triggers do not fire.\n"
         "\n"
         "  FOLDER                the rebuild folder (holds database.sql)\n"
         "  DATABASE              the database to create: a path or a server connection\n"
         "                        string such as host:/data/db.fdb (default: the file that\n"
         "                        database.sql creates, in FOLDER). An existing database\n"
         "                        is refused unless --replace is given; the database the\n"
         "                        folder was recovered from is always refused.\n"
         "\n"
         "Options:\n"
         "  --client LIBRARY      the engine's client library (default libfbclient.so.2,\n"
         "                        fbclient.dll on Windows)\n"
         "  --user NAME           user to connect as (default: the scripts' user)\n"
         "  --password-file FILE  read the password from the first line of FILE (default:\n"
         "                        the scripts' password)\n"
         "  --page-size N         page size of the new database (default: database.sql's)\n"
         "  --charset NAME        default character set of the new database (default:\n"
         "                        database.sql's)\n"
         "  --replace             drop an existing DATABASE and build it anew\n"
         "  --partial             rebuild a folder that is not marked complete (a cancelled\n"
         "                        or failed recovery) as far as its scripts go\n"
         "  --quiet               no progress, only errors and the summary\n"
         "  --help                show this text\n"
         "\n"
         "A statement that fails is reported with its file, line and the engine's message,\n"
         "and the rebuild goes on. Progress goes to the standard error stream, the summary\n"
         "to the standard output. Ctrl-C stops after the current statement and keeps what\n"
         "was loaded.\n"
         "\n"
         "Exit status: 0 when every statement ran; 1 when some failed; 2 for a wrong\n"
         "command line; 3 when the client library cannot be loaded, the folder has no\n"
         "database.sql, is not marked complete (without --partial), the database exists\n"
         "(without --replace), is the recovery's source or cannot be created; 130 when\n"
         "cancelled.\n";
}

}  // namespace rebuild
