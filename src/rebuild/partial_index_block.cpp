/*
 * Recognises the block by its opening words, collects the string of each EXECUTE STATEMENT in it,
 * then reads the index and table names out of the first one.
 */
#include "rebuild/partial_index_block.h"

#include "rebuild/statement_tokens.h"
#include "script/passes/indices.h"

namespace rebuild {

// When this returns false, *block may be partly filled.
bool ParsePartialIndexBlock(std::string_view text, const std::vector<sql::Token>& tokens,
                            PartialIndexBlock* block) {
  Tokens t(text, tokens);
  if (!t.TakeWord("EXECUTE") || !t.TakeWord("BLOCK") || !t.TakeWord("RETURNS") || !t.Take('(') ||
      !t.TakeWord(script::kPartialIndexColumn))
    return false;
  block->statements.clear();
  while (!t.AtEnd()) {
    if (!t.TakeWord("EXECUTE")) {
      t.Advance();
      continue;
    }
    // The word after a bare EXECUTE stays untaken, so the next turn looks at it afresh.
    if (!t.TakeWord("STATEMENT")) continue;
    std::string statement;
    if (!t.Is(sql::TokenKind::kString) || !StringBytes(t.text(), &statement)) return false;
    block->statements.push_back(std::move(statement));
    t.Advance();
  }
  if (block->statements.empty()) return false;
  // CREATE [UNIQUE] [ASC[ENDING] | DESC[ENDING]] INDEX name ON relation
  Tokens create(block->statements.front());
  if (!create.TakeWord("CREATE")) return false;
  create.TakeWord("UNIQUE");
  // The chain stops at the first match, so at most one direction word is taken; none is fine too.
  if (!create.TakeWord("ASC") && !create.TakeWord("ASCENDING") && !create.TakeWord("DESC"))
    create.TakeWord("DESCENDING");
  if (!create.TakeWord("INDEX") || create.AtEnd()) return false;
  block->index = create.text();
  create.Advance();
  if (!create.TakeWord("ON") || create.AtEnd()) return false;
  block->relation = create.text();
  return true;
}

}  // namespace rebuild
