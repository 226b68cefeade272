// Reads one script statement by statement with isql's rules: a statement ends at the
// terminator in force outside strings, quoted names and comments; SET TERM changes the
// terminator; blanks and comments between statements are skipped. The file is read in
// pieces, so memory grows with the longest statement, not with the script.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "sql/lexer.h"

namespace rebuild {

struct Statement {
  std::string_view text;  // from its first token up to, not including, the terminator
  size_t line = 0;        // line of its first token (1-based)
  // Its significant tokens, offsets relative to text (kStatement only).
  const std::vector<sql::Token>* tokens = nullptr;
};

class ScriptReader {
 public:
  enum class Result {
    kStatement,  // *statement is the next one; valid until the next call
    kEnd,        // nothing but blanks and comments is left
    kCut,        // the script ends inside a statement (*statement holds what is there)
    kReadError,
  };

  bool Open(const std::u16string& path);
  Result Next(Statement* statement);
  // Bytes of the file consumed so far.
  uint64_t consumed() const { return consumed_; }
  const std::string& terminator() const { return terminator_; }

 private:
  bool ReadMore(size_t atLeast);

  platform::File file_;
  std::string buffer_;  // unread text from start_
  size_t start_ = 0;
  size_t line_ = 1;     // line of buffer_[start_]
  bool atEnd_ = false;
  uint64_t consumed_ = 0;
  std::string terminator_ = ";";
  std::vector<sql::Token> tokens_;
};

// The new terminator when `statement` is a SET TERM command, else empty.
std::string SetTermArgument(std::string_view statement);

}  // namespace rebuild
