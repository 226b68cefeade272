// One lexer of the engine's SQL tokens, as isql reads them: strings ('...' with ''
// inside, and the alternative form q'<d>...<d>' with any delimiter byte), quoted identifiers
// ("..." with "" inside), block comments (/* ... */, not nested), line comments (-- up
// to the line feed) and, outside all of these, the statement terminator in force.
//
// Stored source texts are checked with it before they are written into a script, and
// the rebuild tool splits and reads scripts with it, so both see the same tokens that
// isql sees: a text that lexes cleanly here cannot end its statement early or open a
// string that runs on into the statements after it.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sql {

enum class TokenKind {
  kSpace,             // blanks, tabs, line ends
  kWord,              // identifier or keyword: letters, digits, _ and $ (and bytes >= 0x80)
  kNumber,            // digits, with a point or an exponent
  kString,            // '...' or q'<d>...<d>' (closed)
  kQuotedIdentifier,  // "..." (closed)
  kLineComment,       // -- up to, not including, the line feed (or the end of the text)
  kBlockComment,      // /* ... */ (closed)
  kTerminator,        // the terminator in force, outside strings and comments
  kSymbol,            // any other single byte
  kUnclosed,          // a string, quoted identifier or block comment that runs to the end
};

struct Token {
  TokenKind kind = TokenKind::kSpace;
  size_t begin = 0;  // byte offset of the first byte
  size_t end = 0;    // one past the last byte
  size_t line = 1;   // line of the first byte (1-based)
};

// Reads `text` token by token. The terminator may be changed between tokens (SET TERM).
// The lexer holds a view of the text: the text must outlive it.
class Lexer {
 public:
  explicit Lexer(std::string_view text, std::string_view terminator = ";");

  // The next token; false at the end of the text.
  bool Next(Token& token);
  void SetTerminator(std::string_view terminator);
  const std::string& Terminator() const { return terminator_; }
  size_t Position() const { return pos_; }
  size_t Line() const { return line_; }
  std::string_view Text(const Token& token) const {
    return text_.substr(token.begin, token.end - token.begin);
  }

 private:
  bool AtTerminator() const;
  bool AtAltString() const;
  void Advance(size_t count);
  void ScanQuoted(Token& token, char quote);
  void ScanAltString(Token& token);

  std::string_view text_;
  std::string terminator_;
  int first_ = -1;  // first byte of the terminator, -1 when there is none
  size_t pos_ = 0;
  size_t line_ = 1;
};

inline bool Lexer::AtTerminator() const {
  // The first byte decides almost always; the rest is compared only on a match.
  if (pos_ >= text_.size() || static_cast<unsigned char>(text_[pos_]) != first_) return false;
  const size_t size = terminator_.size();
  return size == 1 || (text_.size() - pos_ >= size &&
                       text_.compare(pos_ + 1, size - 1, std::string_view(terminator_).substr(1)) == 0);
}

inline bool Lexer::AtAltString() const {
  return pos_ + 1 < text_.size() && (text_[pos_] == 'q' || text_[pos_] == 'Q') &&
         text_[pos_ + 1] == '\'';
}

// What is wrong with a stored source text, or kClean.
enum class SourceFault {
  kClean,
  kZeroByte,           // holds a zero byte (a script would be cut there)
  kUnclosed,           // a string, quoted identifier or block comment does not close
  kTerminator,         // the terminator appears outside strings and comments
  kBadLineEnd,         // a carriage return that is not part of a CR LF inside a line comment
  kAmbiguous,          // a q'...' string that isql and the engine would read differently
};

// Checks a source text that is written inside a statement ended by `terminator`.
// A final line comment is allowed: write the text with WritableSource, which ends the
// line after it.
SourceFault CheckSource(std::string_view source, std::string_view terminator);
const char* SourceFaultText(SourceFault fault);

// True when the last token of `source` is a line comment, so that anything written after
// it on the same line would be part of the comment.
bool EndsInLineComment(std::string_view source);

// `source` as it may stand in a statement: unchanged, plus a line feed when it ends in a
// line comment. Only for texts that CheckSource found clean.
std::string WritableSource(std::string_view source);

// A terminator for SET TERM that occurs nowhere in any of `texts` (not even inside strings
// or comments), so that no body can end its statement however isql reads it: "^!" when
// possible, otherwise another short sequence of punctuation. Never ";".
std::string ChooseTerminator(const std::vector<std::string_view>& texts);

}  // namespace sql
