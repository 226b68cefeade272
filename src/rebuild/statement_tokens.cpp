#include "rebuild/statement_tokens.h"

namespace rebuild {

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
