// The significant tokens of one statement (blanks and comments skipped), read one at
// a time, and the bytes of a string literal.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "rebuild/sql_words.h"
#include "sql/lexer.h"

namespace rebuild {

// Significant tokens of one statement: those the script reader collected while it
// split the script, or those of a text lexed here.
class Tokens {
 public:
  Tokens(std::string_view text, const std::vector<sql::Token>& tokens) : text_(text), tokens_(&tokens) {}
  explicit Tokens(std::string_view text);

  bool AtEnd() const { return next_ >= tokens_->size(); }
  const sql::Token& token() const { return (*tokens_)[next_]; }
  std::string_view text() const {
    const sql::Token& t = token();
    return text_.substr(t.begin, t.end - t.begin);
  }
  bool Is(sql::TokenKind kind) const { return !AtEnd() && token().kind == kind; }
  bool IsSymbol(char c) const {
    return Is(sql::TokenKind::kSymbol) && token().end == token().begin + 1 && text_[token().begin] == c;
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
    if (AtEnd()) return;
    previousEnd_ = token().end;
    ++next_;
  }
  size_t previousEnd() const { return previousEnd_; }

 private:
  std::string_view text_;
  std::vector<sql::Token> own_;
  const std::vector<sql::Token>* tokens_;
  size_t next_ = 0;
  size_t previousEnd_ = 0;
};

// Appends the significant tokens of `text` (no blanks, no comments) to *tokens.
void SignificantTokens(std::string_view text, std::vector<sql::Token>* tokens);
inline bool IsSignificant(sql::TokenKind kind) {
  return kind != sql::TokenKind::kSpace && kind != sql::TokenKind::kLineComment &&
         kind != sql::TokenKind::kBlockComment;
}

// The bytes of a '...' literal with '' inside; false for any other token.
bool StringBytes(std::string_view literal, std::string* out);

// The table and the column names of "INSERT INTO <table> (<column>, ...)", as written;
// false for any other text (one with OVERRIDING, say).
bool InsertNames(std::string_view head, std::string_view* table, std::vector<std::string_view>* columns);

// The name the catalog stores for a name as a statement writes it: a quoted name without
// its quotes ("" inside gives one), a bare one in capitals.
std::string StoredName(std::string_view written);

}  // namespace rebuild
