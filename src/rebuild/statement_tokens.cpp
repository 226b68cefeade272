/*
 * Turns statement text into significant tokens and reads names and literals from them. InsertNames
 * walks a Tokens cursor over an INSERT head and hands back views into that text, which must
 * therefore outlive them; StoredName and StringBytes build new strings with the quoting removed.
 */
#include "rebuild/statement_tokens.h"

namespace rebuild {

Tokens::Tokens(std::string_view text) : text_(text), tokens_(&own_) {
  SignificantTokens(text, &own_);
}

void SignificantTokens(std::string_view text, std::vector<sql::Token>* tokens) {
  // No terminator: the statement's own one is already cut off.
  sql::Lexer lexer(text, "");
  sql::Token token;
  while (lexer.Next(token))
    if (IsSignificant(token.kind)) tokens->push_back(token);
}

bool StringBytes(std::string_view literal, std::string* out) {
  if (literal.size() < 2 || literal.front() != '\'' || literal.back() != '\'') return false;
  out->clear();
  for (size_t i = 1; i + 1 < literal.size(); ++i) {
    out->push_back(literal[i]);
    // For 'it''s' the bytes are it's: the first apostrophe of the pair is copied and this skips
    // the other.
    if (literal[i] == '\'') ++i;  // the second of a doubled apostrophe
  }
  return true;
}

// Columns are appended as they are read, so on false the outputs may hold part of the names.
bool InsertNames(std::string_view head, std::string_view* table, std::vector<std::string_view>* columns) {
  Tokens tokens(head);
  if (!tokens.TakeWord("INSERT") || !tokens.TakeWord("INTO")) return false;
  if (!tokens.Is(sql::TokenKind::kWord) && !tokens.Is(sql::TokenKind::kQuotedIdentifier)) return false;
  *table = tokens.text();
  tokens.Advance();
  if (!tokens.Take('(')) return false;
  do {
    if (!tokens.Is(sql::TokenKind::kWord) && !tokens.Is(sql::TokenKind::kQuotedIdentifier)) return false;
    columns->push_back(tokens.text());
    tokens.Advance();
  } while (tokens.Take(','));
  return tokens.Take(')') && tokens.AtEnd();
}

std::string StoredName(std::string_view written) {
  std::string name;
  if (written.size() >= 2 && written.front() == '"' && written.back() == '"') {
    for (size_t i = 1; i + 1 < written.size(); ++i) {
      name.push_back(written[i]);
      if (written[i] == '"') ++i;  // the second of a doubled quote
    }
    return name;
  }
  // Only a to z change; bytes outside ASCII are kept as written.
  for (const char c : written) name.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  return name;
}

}  // namespace rebuild
