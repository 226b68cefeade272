// The command line of qyv-rebuild: qyv-rebuild [options] FOLDER [DATABASE].
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace rebuild {

struct Options {
  std::u16string folder;        // the rebuild folder that qyv-recover wrote
  std::u16string database;      // empty: the file that database.sql creates
  std::u16string client;        // empty: the platform's client library
  std::u16string user;          // empty: the scripts' user
  std::u16string passwordFile;  // empty: the scripts' password
  std::u16string charset;       // default character set of the new database
  uint32_t pageSize = 0;        // 0: database.sql's
  bool quiet = false;
  bool replace = false;  // an existing DATABASE is replaced (never the recovery's source)
  bool partial = false;  // a folder not marked complete is rebuilt as far as it goes
  bool help = false;
};

// Fills *options from the arguments (without the program's name); false with *error set
// when the line is not valid.
bool ParseOptions(const std::vector<std::u16string>& arguments, Options* options, std::string* error);

std::string HelpText();

}  // namespace rebuild
