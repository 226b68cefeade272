// The index pass: Indices.sql with every user index that backs no constraint, and
// the column list of an index that both index and constraint passes use.
#pragma once
#include <string>
#include <vector>

namespace script {

// Positions of one index's segments that a column list holds.
inline constexpr int kMaxIndexSegments = 16;

// Collects the RDB$INDEX_SEGMENTS rows of one index into kMaxIndexSegments positions
// by RDB$FIELD_POSITION and joins the first `count` positions (count = the rows
// taken) with ", ", each name as an identifier. Rows outside the positions are
// ignored; a later row for a position replaces the earlier one.
class IndexColumnList {
 public:
  IndexColumnList();
  void Add(int position, const std::string& cursorFieldName);
  int Count() const { return count_; }
  std::string Text() const;

 private:
  std::vector<std::string> names_;
  int count_ = 0;
};

// "CREATE [UNIQUE] ASC|DESC INDEX "<name>" ON "<relation>" (<columns>);\n", or with
// "COMPUTED BY <expression>" for an expression index (`columns` empty); a partial
// index ends with its condition ("WHERE <condition>", RDB$CONDITION_SOURCE, with or
// without its WHERE).
std::string IndexStatement(bool unique, bool descending, const std::string& name,
                           const std::string& relation, const std::string& columns,
                           const std::string& expression, const std::string& condition = {});

// The output column of the block that a partial index is written in; the rebuild tool
// knows such a block by it.
inline constexpr const char* kPartialIndexColumn = "PARTIAL_INDEX_LEFT_OUT";

// A partial index (Firebird 5) in a form that every engine runs: an EXECUTE BLOCK in its
// own SET TERM block that asks the engine's version and runs `statements` (the CREATE
// INDEX without its terminator, and ALTER INDEX ... INACTIVE where the index was so) by
// EXECUTE STATEMENT on Firebird 5 and later; an older engine, which has no partial
// indices, returns one row that names the index as left out, and isql shows it.
std::string PartialIndexBlock(const std::string& name, const std::string& relation,
                              const std::vector<std::string>& statements);

}  // namespace script
