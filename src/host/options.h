// The command line of qyv-recover: qyv-recover [options] DATABASE OUTPUT.
#pragma once
#include <string>
#include <vector>

namespace host {

struct Options {
  std::u16string database;  // the damaged database file
  std::u16string output;    // the folder that receives the rebuild files
  std::u16string logPath;   // empty: no log
  std::u16string password;  // administrator password of the rebuild scripts
  std::u16string passwordFile;
  std::u16string format;    // extension of the derived output name
  std::u16string deltaPath; // the delta file of a backup lock; empty: the default
  std::u16string metadataPath;  // a donor database for lost definitions; empty: none
  bool hasPassword = false;
  bool hasFormat = false;
  bool quiet = false;
  bool deleted = false;     // write the rows of committed deletes to <table>_DELETED
  bool help = false;
  bool extensions = false;  // print the plug-in's file patterns and stop
  bool rebuild = false;     // run qyv-rebuild on the folder after the recovery
  std::u16string rebuildDatabase;  // --rebuild=DATABASE; empty: database.sql's
  std::u16string logLevel;  // --log-level: error, warning, info (default), debug
  std::u16string tables;    // --tables: the user tables to recover, by name, comma-separated
  bool diagnose = false;    // --diagnose: only the report files, no script
  // --continuation FILE (repeatable): continuation files the header may name anywhere.
  std::vector<std::u16string> continuationFiles;
  bool overwrite = false;   // --overwrite: clear an earlier run's files from OUTPUT first
  std::u16string jobs;      // --jobs N: workers per table; empty: one per processor
};

// Fills *options from the arguments (without the program's name). Options may come
// before, between or after the two names; "--" ends the options; "--name=value" works
// as well as "--name value". false with *error set when the line is not valid.
bool ParseOptions(const std::vector<std::u16string>& arguments, Options* options,
                  std::string* error);

// The text of --help.
std::string HelpText();

}  // namespace host
