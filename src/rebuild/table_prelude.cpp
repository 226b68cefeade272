/*
 * Classifies a script's opening statements, one per Take call, and gathers the character set,
 * dialect and CREATE TABLE text on the way. Reading goes on until the statement after CREATE TABLE
 * settles the state, or an earlier one that is out of place does. From then on Take returns the
 * decided state without looking at the statement.
 */
#include "rebuild/table_prelude.h"

#include "rebuild/sql_words.h"
#include "rebuild/statement_tokens.h"

namespace rebuild {

TablePreludeReader::State TablePreludeReader::Decide(State state) {
  state_ = state;
  return state_;
}

TablePreludeReader::State TablePreludeReader::Take(const Statement& statement) {
  if (state_ != State::kReading) return state_;
  Tokens tokens(statement.text, *statement.tokens);
  const size_t words = statement.tokens->size();
  // A stored CREATE TABLE makes this the statement right after it, and only a COMMIT of a single
  // token gives kTable.
  if (!prelude_.create.empty())
    return Decide(words == 1 && tokens.IsWord("COMMIT") ? State::kTable : State::kOther);
  if (tokens.TakeWord("CREATE")) {
    if (!connected_ || !tokens.IsWord("TABLE")) return Decide(State::kOther);
    prelude_.create = statement.text;
    prelude_.line = statement.line;
  } else if (tokens.TakeWord("CONNECT")) {
    if (connected_) return Decide(State::kOther);
    connected_ = true;
  } else if (tokens.TakeWord("SET") && !connected_) {
    if (words == 3 && tokens.TakeWord("NAMES") && tokens.Is(sql::TokenKind::kWord)) {
      prelude_.charset = tokens.text();
    } else if (words == 4 && tokens.TakeWord("SQL") && tokens.TakeWord("DIALECT") &&
               tokens.Is(sql::TokenKind::kNumber)) {
      prelude_.dialect = tokens.text() == "1" ? 1 : 3;
    } else {
      return Decide(State::kOther);
    }
  } else {
    return Decide(State::kOther);
  }
  return state_;
}

}  // namespace rebuild
