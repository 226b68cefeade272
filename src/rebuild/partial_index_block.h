// The block that a rebuild folder writes a partial index in (an EXECUTE BLOCK that runs
// CREATE INDEX ... WHERE by EXECUTE STATEMENT on Firebird 5 and later, and on an older
// engine returns a row that names the index as left out). The rebuild tool knows the
// engine it runs on and takes such a block apart instead of running it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "sql/lexer.h"

namespace rebuild {

struct PartialIndexBlock {
  std::string index;     // the index's name as the statement writes it ("IX" in quotes)
  std::string relation;  // its table's name, the same way
  std::vector<std::string> statements;  // the CREATE INDEX and what follows it
};

// True when `text` (significant `tokens`) is such a block whose first statement
// creates an index; *block then holds its parts.
bool ParsePartialIndexBlock(std::string_view text, const std::vector<sql::Token>& tokens,
                            PartialIndexBlock* block);

}  // namespace rebuild
