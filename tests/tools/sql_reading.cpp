// Shows how the project's SQL reading sees a text, for the end-to-end tests that hold it
// against isql.
//
//   qyv-test-sql split FILE     every statement of FILE as the rebuild tool reads it (SET
//                               TERM followed), one line each, with \n, \r, \t and \\ escaped
//   qyv-test-sql check TERM     the source check of the text on standard input inside a
//                               statement ended by TERM: "clean" or what is wrong
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/codepage.h"
#include "rebuild/script_reader.h"
#include "sql/lexer.h"

namespace {

void PrintEscaped(std::string_view text) {
  std::string line;
  for (const char c : text) {
    switch (c) {
      case '\n': line += "\\n"; break;
      case '\r': line += "\\r"; break;
      case '\t': line += "\\t"; break;
      case '\\': line += "\\\\"; break;
      default: line += c;
    }
  }
  std::printf("%s\n", line.c_str());
}

int Split(const char* path) {
  rebuild::ScriptReader reader;
  if (!reader.Open(platform::FromUtf8(path))) {
    std::fprintf(stderr, "cannot open %s\n", path);
    return 1;
  }
  rebuild::Statement statement;
  for (;;) {
    switch (reader.Next(&statement)) {
      case rebuild::ScriptReader::Result::kStatement:
        PrintEscaped(statement.text);
        break;
      case rebuild::ScriptReader::Result::kCut:
        std::printf("(cut) ");
        PrintEscaped(statement.text);
        return 0;
      case rebuild::ScriptReader::Result::kEnd:
        return 0;
      case rebuild::ScriptReader::Result::kReadError:
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode == "split") return Split(argv[2]);
  if (mode == "check") {
    const std::string source((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    const sql::SourceFault fault = sql::CheckSource(source, argv[2]);
    std::printf("%s\n", fault == sql::SourceFault::kClean ? "clean" : sql::SourceFaultText(fault));
    return 0;
  }
  std::fprintf(stderr, "usage: qyv-test-sql split FILE | check TERM\n");
  return 2;
}
