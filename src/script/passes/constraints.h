// The constraint pass: primary keys, unique and check constraints into
// Constraints_part1.sql, foreign keys into Constraints_part2.sql, and the set of
// RDB$INDICES rows that back those constraints, which the index pass leaves out.
#pragma once
#include <cstdint>
#include <set>
#include <string>

class CDatabase;

namespace script {

// Ordinals (0-based, cursor order) of the RDB$INDICES rows that back a primary key,
// unique or foreign key constraint. Filled by the constraint pass; read by the
// index pass, which runs after it.
class ConstraintIndexSet {
 public:
  void Clear() { ordinals_.clear(); }
  void Add(int ordinal) { ordinals_.insert(ordinal); }
  bool Contains(int ordinal) const { return ordinals_.count(ordinal) != 0; }
  bool Empty() const { return ordinals_.empty(); }

 private:
  std::set<int> ordinals_;
};

// Builds the column list of index `indexName` (cursor name) from RDB$INDEX_SEGMENTS
// (IndexColumnList) and returns the number of segments found, logging "WARNING: No
// fields found for index '%s'" when there is none; kBreak.
int GetIndexColumns(CDatabase& db, const std::string& indexName, std::string* text);

// "ALTER TABLE "<relation>"\nADD CONSTRAINT <name>\n", or "ALTER TABLE "<relation>"\nADD \n"
// for a name the engine generated (INTEG_...). Names as the cursor hands them out.
std::string ConstraintHead(const std::string& relation, const std::string& name);

// True when the index `indexName` of a key of `relation` has whole segments (positions
// 0 to n - 1, each once) and each names a column that the table pass wrote for the
// relation. kBreak in *result.
bool KeyDefinitionWhole(CDatabase& db, const std::string& relation, const std::string& indexName,
                        int* result);

// True for the names of the engine's own tables (RDB$, MON$ and SEC$ names).
bool IsSystemRelationName(const std::string& name);

// True for the names the engine gives unnamed constraints.
bool IsGeneratedConstraintName(const std::string& name);
// The number of a check constraint's trigger CHECK_n (the order the checks were made
// in); INT64_MAX for any other name.
int64_t CheckTriggerNumber(const std::string& triggerName);

// The referential actions of a foreign key: " ON UPDATE <rule>" and " ON DELETE
// <rule>" for each rule other than the default (RESTRICT, or empty).
std::string ReferentialActionText(const std::string& updateRule, const std::string& deleteRule);

}  // namespace script
