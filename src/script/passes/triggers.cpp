#include "script/passes/triggers.h"

#include <iterator>
#include <set>

#include "catalog/system_columns.h"
#include "log/log.h"
#include "run/run_state.h"
#include "script/passes/database.h"
#include "script/passes/domains.h"
#include "script/passes/grants.h"
#include "script/text/output.h"
#include "script/text/source_words.h"
#include "script/text/source_text.h"
#include "script/passes/sql_security.h"
#include "script/text/sql_text.h"

namespace script {

namespace {

// Statement kinds of DDL triggers by bit number; bits 13 to 15 name none.
constexpr const char* kDdlStatements[] = {
    nullptr,               "CREATE TABLE",       "ALTER TABLE",       "DROP TABLE",
    "CREATE PROCEDURE",    "ALTER PROCEDURE",    "DROP PROCEDURE",    "CREATE FUNCTION",
    "ALTER FUNCTION",      "DROP FUNCTION",      "CREATE TRIGGER",    "ALTER TRIGGER",
    "DROP TRIGGER",        nullptr,              nullptr,             nullptr,
    "CREATE EXCEPTION",    "ALTER EXCEPTION",    "DROP EXCEPTION",    "CREATE VIEW",
    "ALTER VIEW",          "DROP VIEW",          "CREATE DOMAIN",     "ALTER DOMAIN",
    "DROP DOMAIN",         "CREATE ROLE",        "ALTER ROLE",        "DROP ROLE",
    "CREATE INDEX",        "ALTER INDEX",        "DROP INDEX",        "CREATE SEQUENCE",
    "ALTER SEQUENCE",      "DROP SEQUENCE",      "CREATE USER",       "ALTER USER",
    "DROP USER",           "CREATE COLLATION",   "DROP COLLATION",    "ALTER CHARACTER SET",
    "CREATE PACKAGE",      "ALTER PACKAGE",      "DROP PACKAGE",      "CREATE PACKAGE BODY",
    "DROP PACKAGE BODY",   "CREATE MAPPING",     "ALTER MAPPING",     "DROP MAPPING",
};

constexpr const char* kDatabaseEvents[] = {
    "ON CONNECT", "ON DISCONNECT", "ON TRANSACTION START", "ON TRANSACTION COMMIT",
    "ON TRANSACTION ROLLBACK",
};

// Row triggers: type + 1 holds AFTER in bit 0 and up to three actions of two bits
// each from bit 1 (1 insert, 2 update, 3 delete).
std::string RowTriggerText(int64_t type) {
  static constexpr const char* kActions[] = {nullptr, "INSERT", "UPDATE", "DELETE"};
  const int64_t code = type + 1;
  if (type < 1 || (code >> 7) != 0) return {};
  std::string text = (code & 1) ? "AFTER " : "BEFORE ";
  bool ended = false;
  for (int slot = 0; slot < 3; ++slot) {
    const int action = static_cast<int>((code >> (1 + 2 * slot)) & 3);
    if (action == 0) {
      if (slot == 0) return {};
      ended = true;
      continue;
    }
    if (ended) return {};  // an action after an empty slot encodes nothing
    if (slot > 0) text += " OR ";
    text += kActions[action];
  }
  return text + "\n";
}

std::string DdlTriggerText(int64_t type) {
  std::string text = (type & 1) ? "AFTER " : "BEFORE ";
  const int64_t statements = type & ~(kDdlTriggerFlag | 1);
  if (statements == (kDdlAnyStatement & ~kDdlTriggerFlag)) return text + "ANY DDL STATEMENT\n";
  if (statements == 0) return {};
  bool first = true;
  for (int bit = 1; bit < 63; ++bit) {
    if (!((statements >> bit) & 1)) continue;
    if (bit >= static_cast<int>(std::size(kDdlStatements)) || !kDdlStatements[bit]) return {};
    if (!first) text += " OR ";
    text += kDdlStatements[bit];
    first = false;
  }
  return text + "\n";
}

}  // namespace

bool IsDatabaseWideTrigger(int64_t type) {
  if (type < 0) return false;
  if (type >= kDatabaseTriggerBase &&
      type < kDatabaseTriggerBase + static_cast<int64_t>(std::size(kDatabaseEvents)))
    return true;
  return (type & kDdlTriggerFlag) != 0 && !DdlTriggerText(type).empty();
}

std::string TriggerTimingText(int64_t type) {
  if (type < 0) return {};
  if (type >= kDatabaseTriggerBase &&
      type < kDatabaseTriggerBase + static_cast<int64_t>(std::size(kDatabaseEvents)))
    return std::string(kDatabaseEvents[type - kDatabaseTriggerBase]) + "\n";
  if (type & kDdlTriggerFlag) return DdlTriggerText(type);
  return RowTriggerText(type);
}

std::string TriggerStatement(const TriggerDefinition& trigger, const std::string& terminator) {
  std::string text = "CREATE TRIGGER " + DoubleQuotedCursorName(trigger.name);
  if (!trigger.relation.empty()) text += " FOR " + QuoteCursorIdentifier(trigger.relation);
  text += "\n";
  text += trigger.inactive ? "INACTIVE " : "ACTIVE ";
  const std::string timing = TriggerTimingText(trigger.type);
  text += timing;
  if (!timing.empty()) text += "POSITION " + std::to_string(trigger.position) + "\n";
  if (!trigger.sqlSecurity.empty()) text += trigger.sqlSecurity.substr(1) + "\n";
  return text + trigger.source + " \n" + terminator + "\n";
}

}  // namespace script

namespace script {

int CollectTriggers(CDatabase& db, TriggerSelection selection, std::vector<TriggerText>* out) {
  // The views by name: their triggers make them updatable, which procedure bodies need.
  std::set<std::string> views;
  {
    CTable& relations = SystemTable(db, catalog::kRelRelations);
    CatalogRow relation(relations);
    for (int r = relations.MoveFirst(true); r >= 0 && !relations.AtEnd(); r = relations.MoveNext(true)) {
      if (BreakRaised()) return kBreak;
      if (!relation.IsNull("RDB$VIEW_BLR")) views.insert(relation.Text("RDB$RELATION_NAME"));
    }
  }
  CTable& triggers = SystemTable(db, catalog::kRelTriggers);
  CatalogRow trigger(triggers);
  for (int r = triggers.MoveFirst(true); r >= 0 && !triggers.AtEnd(); r = triggers.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    if (trigger.Number("RDB$SYSTEM_FLAG") != 0) continue;
    TriggerDefinition definition;
    definition.name = trigger.Text("RDB$TRIGGER_NAME");
    definition.relation = trigger.Text("RDB$RELATION_NAME");
    const bool ofView = views.count(definition.relation) != 0;
    if (selection == TriggerSelection::kOfViews ? !ofView
                                                : selection == TriggerSelection::kNotOfViews && ofView)
      continue;
    // The triggers of check constraints come back with their constraints.
    if (definition.name.compare(0, 6, "CHECK_") == 0) {
      gLog.Printf("Trigger with name \"%s\" was cut", definition.name.c_str());
      continue;
    }
    // Views are written whatever tables are chosen, and so are their triggers.
    if (!definition.relation.empty() && !ofView && !TableSelected(definition.relation.c_str())) continue;
    definition.type = trigger.Number("RDB$TRIGGER_TYPE");
    definition.inactive = trigger.Number("RDB$TRIGGER_INACTIVE") != 0;
    definition.sqlSecurity = SqlSecurityClause(trigger);
    definition.position = static_cast<int>(trigger.Number("RDB$TRIGGER_SEQUENCE"));
    definition.source = trigger.BlobText("RDB$TRIGGER_SOURCE");
    // Each trigger stands in a SET TERM block of its own, with a terminator that none of
    // its texts holds.
    const TermBlock block({definition.name, definition.relation, definition.source});
    std::string source;
    const bool restored =
        WritableSourceText(definition.source, block.Terminator(), "Trigger", definition.name, &source);
    // First the trigger with an empty body: when the engine refuses the stored one (an
    // older version accepted an AFTER trigger that assigns NEW), the trigger still
    // exists (grants and dependencies keep their object) and does nothing.
    TriggerDefinition empty = definition;
    empty.source = kEmptyTriggerBody;
    // A source that could leave its statement is not written: the trigger is inactive.
    if (!restored) empty.inactive = true;
    std::string statement = block.Open() + TriggerStatement(empty, block.Terminator());
    if (restored) {
      definition.source = std::move(source);
      // "CREATE TRIGGER ..." made "CREATE OR ALTER TRIGGER ...".
      statement += "CREATE OR ALTER" + TriggerStatement(definition, block.Terminator()).substr(6);
    }
    out->push_back({UndoubleApostrophes(definition.name), UndoubleApostrophes(definition.relation),
                    trigger.BlobText("RDB$TRIGGER_SOURCE"), statement + block.Close(), restored});
  }
  return BreakRaised() ? kBreak : kOk;
}

int WriteTriggers(CDatabase& db, PassScript& out, TriggerSelection selection) {
  std::vector<TriggerText> triggers;
  if (const int r = CollectTriggers(db, selection, &triggers); r != kOk) return r;
  for (const TriggerText& trigger : triggers) {
    if (out.Write(trigger.statement) != kOk) return kWriteFailed;
    if (trigger.restored) ++qyv_gl.TriggerCount;
  }
  return kOk;
}

}  // namespace script

int CDatabase::CreateTriggers() {
  qyv_gl.SetStatusText("Creating Triggers");
  // Triggers.sql exists even when no trigger is written.
  script::PassScript out(*this, "Triggers.sql");
  if (out.Start() != kOk) return kWriteFailed;
  // The procedure pass wrote the triggers of views before the procedures' bodies.
  if (const int r = script::WriteTriggers(*this, out,
                                          viewTriggersWritten ? script::TriggerSelection::kNotOfViews
                                                              : script::TriggerSelection::kAll);
      r != kOk)
    return r;
  // The privileges granted to triggers, now that the triggers exist.
  std::vector<std::string>& grants = deferredTriggerGrants;
  for (const std::string& grant : grants) {
    if (out.Write(grant) != kOk) return kWriteFailed;
    ++qyv_gl.GrantCount;
  }
  const bool hadGrants = !grants.empty();
  grants.clear();
  if (hadGrants && out.Write("COMMIT;\n") != kOk) return kWriteFailed;
  return kOk;
}
