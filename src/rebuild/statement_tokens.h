// The significant tokens of one statement (blanks and comments skipped), read one at
// a time, and the bytes of a string literal.
#pragma once
#include <string>
#include <string_view>

#include "rebuild/sql_words.h"
#include "sql/lexer.h"

namespace rebuild {

class Tokens {
 public:
  explicit Tokens(std::string_view text) : lexer_(text, "\x01") { Advance(); }

  bool AtEnd() const { return atEnd_; }
  const sql::Token& token() const { return token_; }
  std::string_view text() const { return lexer_.Text(token_); }
  bool Is(sql::TokenKind kind) const { return !atEnd_ && token_.kind == kind; }
  bool IsSymbol(char c) const {
    return Is(sql::TokenKind::kSymbol) && token_.end == token_.begin + 1 && text()[0] == c;
  }
  bool IsWord(std::string_view word) const {
    return Is(sql::TokenKind::kWord) && SameWord(text(), word);
  }
  // Moves past the current token when it is the symbol c.
  bool Take(char c) {
    if (!IsSymbol(c)) return false;
    Advance();
    return true;
  }
  bool TakeWord(std::string_view word) {
    if (!IsWord(word)) return false;
    Advance();
    return true;
  }
  void Advance() {
    previousEnd_ = atEnd_ ? previousEnd_ : token_.end;
    while (lexer_.Next(token_)) {
      if (token_.kind == sql::TokenKind::kSpace || token_.kind == sql::TokenKind::kLineComment ||
          token_.kind == sql::TokenKind::kBlockComment)
        continue;
      return;
    }
    atEnd_ = true;
  }
  size_t previousEnd() const { return previousEnd_; }

 private:
  sql::Lexer lexer_;
  sql::Token token_;
  bool atEnd_ = false;
  size_t previousEnd_ = 0;
};

// The bytes of a '...' literal with '' inside; false for any other token.
bool StringBytes(std::string_view literal, std::string* out);

}  // namespace rebuild
