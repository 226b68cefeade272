#include "script/passes/constraints.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "catalog/system_columns.h"
#include "log/log.h"
#include "run/run_state.h"
#include "script/passes/database.h"
#include "script/passes/domains.h"
#include "script/passes/indices.h"
#include "script/text/output.h"
#include "script/text/source_text.h"
#include "script/text/sql_text.h"

namespace script {

bool IsGeneratedConstraintName(const std::string& name) {
  // The engine's names are INTEG_ and a number; INTEG_1O1 is a user's name.
  if (name.compare(0, 6, "INTEG_") != 0 || name.size() == 6) return false;
  return std::all_of(name.begin() + 6, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int64_t CheckTriggerNumber(const std::string& triggerName) {
  if (triggerName.compare(0, 6, "CHECK_") != 0 || triggerName.size() == 6 || triggerName.size() > 24)
    return INT64_MAX;
  int64_t number = 0;
  for (size_t i = 6; i < triggerName.size(); ++i) {
    if (triggerName[i] < '0' || triggerName[i] > '9') return INT64_MAX;
    number = number * 10 + (triggerName[i] - '0');
  }
  return number;
}

bool IsSystemRelationName(const std::string& name) {
  for (const char* prefix : {"RDB$", "MON$", "SEC$"})
    if (name.compare(0, 4, prefix) == 0) return true;
  return false;
}

std::string ConstraintHead(const std::string& relation, const std::string& name) {
  std::string text = "ALTER TABLE " + DoubleQuotedCursorName(relation) + "\n";
  if (IsGeneratedConstraintName(name)) return text + "ADD \n";
  return text + "ADD CONSTRAINT " + QuoteCursorIdentifier(name) + "\n";
}

std::string ReferentialActionText(const std::string& updateRule, const std::string& deleteRule) {
  auto clause = [](const char* event, const std::string& rule) -> std::string {
    if (rule.empty() || rule == "RESTRICT") return {};
    // The rule is one of the engine's keywords (CASCADE, SET NULL, SET DEFAULT, NO
    // ACTION); anything else in a damaged row is left out.
    for (const char* known : {"CASCADE", "SET NULL", "SET DEFAULT", "NO ACTION"})
      if (rule == known) return std::string(" ON ") + event + " " + rule;
    return {};
  };
  return clause("UPDATE", updateRule) + clause("DELETE", deleteRule);
}

}  // namespace script

namespace script {

int GetIndexColumns(CDatabase& db, const std::string& indexName, std::string* text) {
  CTable& segments = SystemTable(db, catalog::kRelIndexSegments);
  CatalogRow segment(segments);
  IndexColumnList list;
  const int walked = ForEachRowWhere(segments, "RDB$INDEX_NAME", indexName, [&]() {
    list.Add(static_cast<int>(segment.Number("RDB$FIELD_POSITION", -1)), segment.Text("RDB$FIELD_NAME"));
    return kOk;
  });
  if (walked == kBreak) return kBreak;
  *text = list.Text();
  if (list.Count() == 0) gLog.Printf("WARNING: No fields found for index '%s'", indexName.c_str());
  return list.Count();
}

namespace {

// Finds the backing index of a key constraint, remembers its ordinal and returns its
// column list (empty when the index or its segments are missing). *usingIndex gets
// the USING INDEX clause when the index has a name of its own.
int BackingIndex(CDatabase& db, const std::string& constraint, const std::string& indexName,
                 std::string* columns, std::string* usingIndex, std::string* foreignKey) {
  columns->clear();
  usingIndex->clear();
  if (foreignKey) foreignKey->clear();
  CTable& indices = SystemTable(db, catalog::kRelIndices);
  const int ordinal = FindRowByName(indices, indexName);
  if (ordinal == kBreak) return kBreak;
  if (ordinal < 0) return kOk;
  db.constraintIndices.Add(ordinal);
  CatalogRow index(indices);
  const bool descending = index.Number("RDB$INDEX_TYPE") == 1;
  if (foreignKey) *foreignKey = index.Text("RDB$FOREIGN_KEY");
  // An index named otherwise than the constraint (and not by the engine) keeps its
  // name and direction.
  if (indexName != constraint && indexName.compare(0, 4, "RDB$") != 0)
    *usingIndex = std::string(" USING ") + (descending ? "DESC " : "") + "INDEX " +
                  DoubleQuotedCursorName(indexName);
  return GetIndexColumns(db, indexName, columns) == kBreak ? kBreak : kOk;
}

}  // namespace

bool KeyDefinitionWhole(CDatabase& db, const std::string& relation, const std::string& indexName,
                        int* result) {
  *result = kOk;
  CTable& segments = SystemTable(db, catalog::kRelIndexSegments);
  CatalogRow segment(segments);
  std::vector<std::string> columns;
  std::vector<bool> seen;
  // The index's segments through the index of the segments' first column, in walk order.
  int r = FindRowByName(segments, indexName);
  for (; r >= 0; r = FindNextRowByName(segments, indexName)) {
    const int64_t position = segment.Number("RDB$FIELD_POSITION", -1);
    if (position < 0 || position >= kMaxIndexSegments) return false;
    if (seen.size() <= static_cast<size_t>(position)) seen.resize(position + 1, false);
    if (seen[position]) return false;
    seen[position] = true;
    columns.push_back(segment.Text("RDB$FIELD_NAME"));
  }
  if (r == kBreak) {
    *result = kBreak;
    return false;
  }
  // Positions 0 to n - 1, each once, each a column of the table as written.
  for (bool present : seen)
    if (!present) return false;
  return db.HoldsColumns(relation, columns);
}

}  // namespace script

int CDatabase::CreateConstraints() {
  using script::CatalogRow;
  qyv_gl.SetStatusText("Creating Constraints");
  constraintIndices.Clear();
  script::PassScript part1(*this, "Constraints_part1.sql");
  script::PassScript part2(*this, "Constraints_part2.sql");
  // Foreign keys are written after every key of part 1, whatever the order of their
  // catalog rows (a reused slot puts one ahead): the script of the first file created is
  // listed first in the batch files, and a foreign key needs its referenced key.
  std::vector<std::string> foreignKeys;
  // Checks in the order they were made (the number of their CHECK_n trigger), which
  // the names the rebuild gives them follow: a catalog row in a reused slot would put
  // one ahead of the others.
  std::vector<std::pair<int64_t, std::string>> checks;
  int64_t checkOrder = INT64_MAX;
  CTable& constraints = script::SystemTable(*this, catalog::kRelRelationConstraints);
  CatalogRow constraint(constraints);
  for (int r = constraints.MoveFirst(true); r >= 0 && !constraints.AtEnd();
       r = constraints.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    const std::string type = constraint.Text("RDB$CONSTRAINT_TYPE");
    const std::string name = constraint.Text("RDB$CONSTRAINT_NAME");
    const std::string relation = constraint.Text("RDB$RELATION_NAME");
    const std::string indexName = constraint.Text("RDB$INDEX_NAME");
    // The engine's own tables carry their constraints in every new database.
    if (script::IsSystemRelationName(relation)) continue;
    if (!TableSelected(relation.c_str())) continue;  // a table left out by the user
    if (type == "NOT NULL") {
      gLog.Printf("NOT NULL Constraint '%s' found!", name.c_str());
      continue;
    }
    // A constraint whose definition is damaged (no name, a table or columns the table
    // pass did not write, a key without whole segments) is left out, never written half.
    int whole = kOk;
    const bool keyed = type == "PRIMARY KEY" || type == "UNIQUE" || type == "FOREIGN KEY";
    if (name.empty() || WrittenTable(relation) == nullptr ||
        (type != "CHECK" && !keyed) ||
        (keyed && !script::KeyDefinitionWhole(*this, relation, indexName, &whole))) {
      if (whole == kBreak) return kBreak;
      gLog.Printf("Constraint '%s' (%s) of '%s' is left out: its definition is damaged", name.c_str(),
                  type.c_str(), relation.c_str());
      continue;
    }
    std::string statement = script::ConstraintHead(relation, name);
    script::PassScript* out = &part1;
    std::string columns, usingIndex;
    if (type == "PRIMARY KEY" || type == "UNIQUE") {
      if (script::BackingIndex(*this, name, indexName, &columns, &usingIndex, nullptr) == kBreak)
        return kBreak;
      statement += (type == "PRIMARY KEY" ? "\t" : "") + type + " (" + columns + ")" + usingIndex +
                   (type == "PRIMARY KEY" ? "\n" : "");
    } else if (type == "FOREIGN KEY") {
      out = &part2;
      std::string referenced;
      if (script::BackingIndex(*this, name, indexName, &columns, &usingIndex, &referenced) == kBreak)
        return kBreak;
      statement += "\t" + type + " ";
      if (!columns.empty()) statement += "(" + columns + ") ";
      CTable& indices = script::SystemTable(*this, catalog::kRelIndices);
      const int found = referenced.empty() ? kNotFound : script::FindRowByName(indices, referenced);
      if (found == kBreak) return kBreak;
      if (found < 0) {
        gLog.Printf("Constraint '%s' of '%s' is left out: the key it references is not found", name.c_str(),
                    relation.c_str());
        continue;
      }
      {
        CatalogRow target(indices);
        const std::string targetRelation = target.Text("RDB$RELATION_NAME");
        if (!TableSelected(targetRelation.c_str())) continue;  // it references a table left out
        std::string targetColumns;
        if (!script::KeyDefinitionWhole(*this, targetRelation, referenced, &whole)) {
          if (whole == kBreak) return kBreak;
          gLog.Printf("Constraint '%s' of '%s' is left out: the key it references is damaged", name.c_str(),
                      relation.c_str());
          continue;
        }
        if (script::GetIndexColumns(*this, referenced, &targetColumns) == kBreak) return kBreak;
        // The referential actions, from RDB$REF_CONSTRAINTS.
        std::string actions;
        CTable& refs = script::SystemTable(*this, catalog::kRelRefConstraints);
        const int ref = script::FindRowByName(refs, name);
        if (ref == kBreak) return kBreak;
        if (ref >= 0) {
          CatalogRow rules(refs);
          actions = script::ReferentialActionText(rules.Text("RDB$UPDATE_RULE"),
                                                  rules.Text("RDB$DELETE_RULE"));
        }
        statement += "\nREFERENCES " + script::DoubleQuotedCursorName(targetRelation) + " (" +
                     targetColumns + ")" + actions + usingIndex + "\n";
      }
    } else if (type == "CHECK") {
      CTable& checkRows = script::SystemTable(*this, catalog::kRelCheckConstraints);
      const int check = script::FindRowByName(checkRows, name);
      if (check == kBreak) return kBreak;
      checkOrder = INT64_MAX;
      if (check >= 0) {
        CTable& triggers = script::SystemTable(*this, catalog::kRelTriggers);
        const std::string triggerName = CatalogRow(checkRows).Text("RDB$TRIGGER_NAME");
        checkOrder = script::CheckTriggerNumber(triggerName);
        const int trigger = script::FindRowByName(triggers, triggerName);
        if (trigger == kBreak) return kBreak;
        if (trigger >= 0) {
          std::string source;
          // A check that could leave its statement is not written at all.
          if (!script::WritableSourceText(CatalogRow(triggers).BlobText("RDB$TRIGGER_SOURCE"),
                                          script::kPlainTerminator, "Check constraint", name,
                                          &source))
            continue;
          statement += "\t" + source;
        }
      }
    } else {
      gLog.Log("Unknown constraint type was found!");
      gLog.Printf("Constraint name: '%s'", name.c_str());
      gLog.Printf("Relation name: '%s'", relation.c_str());
      gLog.Printf("Constraint type: '%s'", type.c_str());
    }
    statement += ";\n";
    ++qyv_gl.ConstraintCount;
    if (out == &part2) {
      foreignKeys.push_back(std::move(statement));
      continue;
    }
    if (type == "CHECK") {
      checks.emplace_back(checkOrder, std::move(statement));
      continue;
    }
    if (out->Write(statement) != kOk) return kWriteFailed;
  }
  if (BreakRaised()) return kBreak;
  std::stable_sort(checks.begin(), checks.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // A check that calls a routine or reads a view waits for it in the procedure pass.
  std::vector<std::string> checkStatements;
  for (auto& check : checks) checkStatements.push_back(std::move(check.second));
  if (script::DeferExpressionsOnRoutines(*this, &checkStatements) == kBreak) return kBreak;
  for (const std::string& check : checkStatements)
    if (part1.Write(check) != kOk) return kWriteFailed;
  for (const std::string& foreignKey : foreignKeys)
    if (part2.Write(foreignKey) != kOk) return kWriteFailed;
  return kOk;
}
