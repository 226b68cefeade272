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
  // The terminator as the lexer looks for it: isql never finds one that holds a byte
  // of 0x80 or above, so the statements after such a SET TERM run to the end.
  std::string_view matchedTerminator() const;

 private:
  bool ReadMore(size_t atLeast);

  platform::File file_;
  std::string buffer_;  // unread text from start_
  size_t start_ = 0;
  size_t line_ = 1;     // line of buffer_[start_]
  bool atEnd_ = false;
  uint64_t unread_ = UINT64_MAX;  // bytes past those read, by the size the file had when opened
  uint64_t consumed_ = 0;
  std::string terminator_ = ";";
  std::vector<sql::Token> tokens_;
};

// What a statement does to the terminator, read as isql reads SET TERM: the statement's
// words are split at blanks only (a comment between them is a word); SET, then TERM,
// TERMINATOR or an abbreviation of it down to TERM (in any case); the third word is the
// new terminator, ";" when there is none, and further words are ignored. A terminator
// that holds - * / ' or " is refused and the one in force stays.
enum class SetTerm {
  kNone,     // not a SET TERM command: a statement
  kSet,      // *terminator is the new one
  kRefused,  // isql reports it and keeps its terminator
};
SetTerm ReadSetTerm(std::string_view statement, std::string* terminator);

}  // namespace rebuild
