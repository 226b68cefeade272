// The start of a table's script as a recovery writes it:
//
//   [SET NAMES cs;] [SET SQL DIALECT n;] CONNECT ...; CREATE TABLE ...; COMMIT;
//
// Nothing before its CREATE TABLE changes what the statement does, and the COMMIT after
// it commits the table on its own, so a rebuild may create the tables of several such
// scripts in one transaction ahead of their rows: one commit of DDL for many tables
// instead of one for each.
#pragma once
#include <cstddef>
#include <string>

#include "rebuild/script_reader.h"

namespace rebuild {

struct TablePrelude {
  std::string charset;  // of SET NAMES; empty without one
  int dialect = 3;      // of SET SQL DIALECT
  std::string create;   // the CREATE TABLE statement, without its terminator
  size_t line = 0;      // its line
};

// Tells from a script's first statements, taken one at a time, whether it starts so.
class TablePreludeReader {
 public:
  enum class State { kReading, kTable, kOther };
  // Takes the script's next statement; once the state is decided it stays.
  State Take(const Statement& statement);
  State state() const { return state_; }
  const TablePrelude& prelude() const { return prelude_; }

 private:
  State Decide(State state);

  State state_ = State::kReading;
  bool connected_ = false;
  TablePrelude prelude_;
};

}  // namespace rebuild
