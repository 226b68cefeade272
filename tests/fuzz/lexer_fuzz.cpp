// libFuzzer target of the SQL lexer. The first byte of the input chooses the terminator
// and where the text is cut; the rest is the text. A run fails (abort) when:
//   - the tokens do not cover the text, one after the other, each at least one byte,
//     with the line of each token the count of line feeds before it;
//   - the text cut short ends a statement where the whole text does not: the rebuild
//     tool reads scripts in pieces and takes a statement as complete at the first
//     terminator that does not touch the end of what it has read, so that terminator and
//     every token before it must be those of the whole text;
//   - a source that CheckSource finds clean, written as WritableSource gives it inside a
//     statement, does not end exactly at that statement's terminator, or lexes to other
//     tokens than the source itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "sql/lexer.h"

namespace {

std::vector<sql::Token> Lex(std::string_view text, std::string_view terminator) {
  std::vector<sql::Token> tokens;
  sql::Lexer lexer(text, terminator);
  sql::Token token;
  while (lexer.Next(token)) tokens.push_back(token);
  return tokens;
}

bool Same(const sql::Token& a, const sql::Token& b) {
  return a.kind == b.kind && a.begin == b.begin && a.end == b.end && a.line == b.line;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "lexer invariant broken: %s\n", what);
  std::abort();
}

void CheckCover(std::string_view text, const std::vector<sql::Token>& tokens) {
  size_t at = 0, line = 1;
  for (const sql::Token& token : tokens) {
    if (token.begin != at || token.end <= token.begin || token.end > text.size())
      Fail("tokens do not cover the text");
    if (token.line != line) Fail("wrong line number");
    for (size_t i = token.begin; i < token.end; ++i)
      if (text[i] == '\n') ++line;
    at = token.end;
  }
  if (at != text.size()) Fail("tokens end before the text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kTerminators[] = {";", "^!", "^", "!!", "@!@"};
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string terminator = (data[0] & 7) < 5 ? kTerminators[data[0] & 7]
                                                   : sql::ChooseTerminator({text});

  const std::vector<sql::Token> tokens = Lex(text, terminator);
  CheckCover(text, tokens);

  // Cut at a place that the input chooses.
  const size_t cut = text.empty() ? 0 : (static_cast<size_t>(data[0]) * 2654435761u >> 3) % (text.size() + 1);
  const std::vector<sql::Token> piece = Lex(text.substr(0, cut), terminator);
  size_t end = 0;
  while (end < piece.size() && piece[end].end < cut && piece[end].kind != sql::TokenKind::kTerminator) ++end;
  if (end < piece.size() && piece[end].end < cut)
    for (size_t i = 0; i <= end; ++i)
      if (i >= tokens.size() || !Same(piece[i], tokens[i])) Fail("a cut text ends a statement otherwise");

  if (sql::CheckSource(text, terminator) == sql::SourceFault::kClean) {
    const std::string writable = sql::WritableSource(text);
    if (sql::CheckSource(writable, terminator) != sql::SourceFault::kClean)
      Fail("the written form of a clean source is not clean");
    const std::vector<sql::Token> again = Lex(writable, terminator);
    if (again.size() < tokens.size() || again.size() > tokens.size() + 1)
      Fail("the written form lexes to other tokens");
    for (size_t i = 0; i < tokens.size(); ++i)
      if (!Same(again[i], tokens[i]) && !(i + 1 == tokens.size() && again[i].kind == tokens[i].kind &&
                                          again[i].begin == tokens[i].begin))
        Fail("the written form lexes to other tokens");
    const std::string statement = "SELECT " + writable + "\n" + terminator + "\n";
    const std::vector<sql::Token> inside = Lex(statement, terminator);
    size_t terminators = 0;
    for (const sql::Token& token : inside) {
      if (token.kind == sql::TokenKind::kUnclosed) Fail("a clean source leaves a string open");
      if (token.kind == sql::TokenKind::kTerminator) {
        ++terminators;
        if (token.end != statement.size() - 1) Fail("a clean source ends its statement early");
      }
    }
    if (terminators != 1) Fail("a clean source hides the terminator of its statement");
  }
  return 0;
}
