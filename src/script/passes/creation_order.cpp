#include "script/passes/creation_order.h"

#include "catalog/system_columns.h"
#include "run/run_state.h"
#include "script/passes/database.h"
#include "script/passes/domains.h"
#include "script/text/sql_text.h"
#include "sql/lexer.h"

namespace script {

std::vector<std::string> SourceNames(std::string_view source) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  // Tokens only: no terminator is looked for.
  sql::Lexer lexer(source, "");
  sql::Token token;
  while (lexer.Next(token)) {
    std::string_view text = lexer.Text(token);
    std::string name;
    if (token.kind == sql::TokenKind::kWord) {
      for (char c : text) name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    } else if (token.kind == sql::TokenKind::kQuotedIdentifier && text.size() >= 2) {
      text = text.substr(1, text.size() - 2);
      for (size_t i = 0; i < text.size(); ++i) {
        name += text[i];
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') ++i;
      }
    } else {
      continue;
    }
    if (seen.insert(name).second) names.push_back(std::move(name));
  }
  return names;
}

namespace {

using Edges = std::vector<std::vector<size_t>>;  // per object: the objects it needs first

// True when `from` needs `to`, directly or through others.
bool Needs(const Edges& needs, size_t from, size_t to) {
  std::vector<bool> seen(needs.size());
  std::vector<size_t> stack{from};
  seen[from] = true;
  while (!stack.empty()) {
    const size_t at = stack.back();
    stack.pop_back();
    if (at == to) return true;
    for (size_t next : needs[at])
      if (!seen[next]) {
        seen[next] = true;
        stack.push_back(next);
      }
  }
  return false;
}

}  // namespace

std::vector<size_t> CreationOrder(const std::vector<OrderedObject>& objects) {
  std::map<std::string, size_t> views, bodies, indices;
  std::map<std::string, std::vector<size_t>> triggersOfView;
  for (size_t i = 0; i < objects.size(); ++i) {
    const OrderedObject& object = objects[i];
    if (object.kind == OrderedKind::kView) views.emplace(object.name, i);
    if (object.kind == OrderedKind::kRoutineBody) bodies.emplace(object.name, i);
    if (object.kind == OrderedKind::kViewTrigger) triggersOfView[object.view].push_back(i);
    if (object.kind == OrderedKind::kTableExpression && !object.name.empty()) indices.emplace(object.name, i);
  }
  Edges needs(objects.size());
  std::vector<std::pair<size_t, size_t>> wishes;  // a view after a body, when no cycle
  for (size_t i = 0; i < objects.size(); ++i) {
    const OrderedObject& object = objects[i];
    for (const std::string& used : object.uses) {
      if (const auto view = views.find(used); view != views.end() && view->second != i)
        needs[i].push_back(view->second);
      if (const auto index = indices.find(used); index != indices.end() && index->second != i)
        needs[i].push_back(index->second);
      if (object.kind == OrderedKind::kView) {
        if (const auto body = bodies.find(used); body != bodies.end()) wishes.emplace_back(i, body->second);
        continue;
      }
      if (const auto triggers = triggersOfView.find(used); triggers != triggersOfView.end())
        for (size_t trigger : triggers->second)
          if (trigger != i) needs[i].push_back(trigger);
    }
  }
  for (const auto& [view, body] : wishes)
    if (!Needs(needs, body, view)) needs[view].push_back(body);

  // Depth first in the given order, without recursion: a stack of (object, next need to
  // look at). An object met again while it is open closes a cycle and is passed over.
  std::vector<size_t> order;
  enum class State { kNew, kOpen, kPlaced };
  std::vector<State> state(objects.size(), State::kNew);
  std::vector<std::pair<size_t, size_t>> stack;
  for (size_t first = 0; first < objects.size(); ++first) {
    if (state[first] != State::kNew) continue;
    stack.emplace_back(first, 0);
    state[first] = State::kOpen;
    while (!stack.empty()) {
      auto& [current, next] = stack.back();
      if (next < needs[current].size()) {
        const size_t needed = needs[current][next++];
        if (state[needed] == State::kNew) {
          state[needed] = State::kOpen;
          stack.emplace_back(needed, 0);
        }
        continue;
      }
      state[current] = State::kPlaced;
      order.push_back(current);
      stack.pop_back();
    }
  }
  return order;
}

int RecordedDependencies::Load(CDatabase& db) {
  uses_.clear();
  CTable& dependencies = SystemTable(db, catalog::kRelDependencies);
  CatalogRow dependency(dependencies);
  for (int r = dependencies.MoveFirst(true); r >= 0 && !dependencies.AtEnd();
       r = dependencies.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    const std::string name = UndoubleApostrophes(dependency.Text("RDB$DEPENDENT_NAME"));
    const std::string on = UndoubleApostrophes(dependency.Text("RDB$DEPENDED_ON_NAME"));
    if (name.empty() || on.empty()) continue;
    std::vector<std::string>& names = uses_[{dependency.Number("RDB$DEPENDENT_TYPE", -1), name}];
    // One row per column read: the name once.
    if (names.empty() || names.back() != on) names.push_back(on);
  }
  return kOk;
}

std::vector<std::string> RecordedDependencies::Uses(int64_t type, const std::string& rawName,
                                                    std::string_view source) const {
  std::vector<std::string> names;
  std::set<std::string> seen;
  // The catalog leaves some out (a view's calls of functions without arguments), and a
  // damaged one may lack rows: the source names the rest.
  if (const auto found = uses_.find({type, rawName}); found != uses_.end())
    for (const std::string& name : found->second)
      if (seen.insert(name).second) names.push_back(name);
  for (std::string& name : SourceNames(source))
    if (seen.insert(name).second) names.push_back(std::move(name));
  return names;
}

}  // namespace script

namespace script {

namespace {

// The raw names of the views, procedures, functions, packages and user indices of the
// database (a PLAN names an index; the indices come after the tables' expressions).
int LoadLaterObjectNames(CDatabase& db, std::set<std::string>* names) {
  struct Source {
    uint16_t relation;
    const char* column;
  };
  static constexpr Source kSources[] = {
      {catalog::kRelRelations, "RDB$RELATION_NAME"},
      {catalog::kRelProcedures, "RDB$PROCEDURE_NAME"},
      {catalog::kRelFunctions, "RDB$FUNCTION_NAME"},
      {catalog::kRelPackages, "RDB$PACKAGE_NAME"},
      {catalog::kRelIndices, "RDB$INDEX_NAME"},
  };
  for (const Source& source : kSources) {
    CTable& table = SystemTable(db, source.relation);
    CatalogRow row(table);
    for (int r = table.MoveFirst(true); r >= 0 && !table.AtEnd(); r = table.MoveNext(true)) {
      if (BreakRaised()) return kBreak;
      // Of the relations only the views; the engine's own objects come with every database.
      if (source.relation == catalog::kRelRelations && row.IsNull("RDB$VIEW_BLR")) continue;
      if (row.Number("RDB$SYSTEM_FLAG", 0) != 0) continue;
      // The engine names the indices of constraints RDB$...; they come before the checks.
      if (source.relation == catalog::kRelIndices && row.Text(source.column).compare(0, 4, "RDB$") == 0)
        continue;
      // External functions of a module are declared before any table.
      if (source.relation == catalog::kRelFunctions && !row.Text("RDB$MODULE_NAME").empty()) continue;
      names->insert(UndoubleApostrophes(row.Text(source.column)));
    }
  }
  return kOk;
}

}  // namespace

const std::set<std::string>* LaterObjectNames(CDatabase& db) {
  if (!db.laterObjectNamesLoaded) {
    if (LoadLaterObjectNames(db, &db.laterObjectNames) == kBreak) return nullptr;
    db.laterObjectNamesLoaded = true;
  }
  return &db.laterObjectNames;
}

bool NamesAny(std::string_view text, const std::set<std::string>& names) {
  if (names.empty()) return false;
  for (const std::string& name : SourceNames(text))
    if (names.count(name)) return true;
  return false;
}

int DeferExpressionsOnRoutines(CDatabase& db, std::vector<std::string>* statements) {
  if (statements->empty()) return kOk;
  const std::set<std::string>* later = LaterObjectNames(db);
  if (!later) return kBreak;
  std::vector<std::string> kept;
  for (std::string& statement : *statements) {
    if (!NamesAny(statement, *later)) {
      kept.push_back(std::move(statement));
      continue;
    }
    OrderedObject expression;
    expression.kind = OrderedKind::kTableExpression;
    expression.source = statement;
    expression.statement = std::move(statement);
    db.routineExpressions.push_back(std::move(expression));
  }
  *statements = std::move(kept);
  return kOk;
}

}  // namespace script
