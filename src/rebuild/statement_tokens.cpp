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
    if (literal[i] == '\'') ++i;  // the second of a doubled apostrophe
  }
  return true;
}

}  // namespace rebuild
