// The trigger pass: Triggers.sql with every user trigger, and the text of a
// trigger's firing time and events as RDB$TRIGGER_TYPE encodes them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CDatabase;

namespace script {

// RDB$TRIGGER_TYPE of database-wide triggers: 8192 + the event (connect, disconnect,
// transaction start, commit, rollback).
inline constexpr int64_t kDatabaseTriggerBase = 8192;
// Bit 14 marks a trigger on DDL statements; bit 0 is AFTER, every other bit one
// statement kind.
inline constexpr int64_t kDdlTriggerFlag = int64_t{1} << 14;
// Every statement bit set: the trigger fires on any DDL statement.
inline constexpr int64_t kDdlAnyStatement = 0x7FFFFFFFFFFFDFFELL;

// The firing time and events of a trigger, ended by a line feed: "BEFORE INSERT\n",
// "AFTER INSERT OR UPDATE OR DELETE\n", "ON CONNECT\n", "BEFORE CREATE TABLE OR DROP
// TABLE\n", "AFTER ANY DDL STATEMENT\n". Empty for a value that encodes no trigger.
std::string TriggerTimingText(int64_t triggerType);

// True for triggers that belong to no table (database and DDL triggers).
bool IsDatabaseWideTrigger(int64_t triggerType);

// What a CREATE TRIGGER statement is made of; names as the cursor hands them out.
struct TriggerDefinition {
  std::string name;
  std::string relation;  // empty for database and DDL triggers
  int64_t type = 0;
  bool inactive = false;
  int position = 0;
  std::string sqlSecurity;  // " SQL SECURITY DEFINER" (Firebird 4), or empty
  std::string source;  // the AS clause and body as stored
};

// "CREATE TRIGGER "<name>" FOR <relation>" and a line feed, ACTIVE or INACTIVE, the timing text, the
// position, the stored source and the terminator (of its SET TERM block) on a line of
// its own. Triggers of no table have no FOR clause; a type that encodes no trigger has
// no timing and no position.
std::string TriggerStatement(const TriggerDefinition& trigger, const std::string& terminator = "^!");

// The body a trigger is written with when its stored source is refused: it does nothing.
inline constexpr const char* kEmptyTriggerBody = "AS\nBEGIN\nEND";

class PassScript;
enum class TriggerSelection { kAll, kOfViews, kNotOfViews };

// One trigger as written: raw names, the source as stored (for the names it reads),
// and its whole SET TERM block.
struct TriggerText {
  std::string name;
  std::string relation;
  std::string source;
  std::string statement;
  bool restored = true;  // false: written inactive with an empty body
};

// The user triggers of the selection, each in a SET TERM block of its own (a source
// that could leave its statement gives an inactive empty trigger). kOk or kBreak.
int CollectTriggers(CDatabase& db, TriggerSelection selection, std::vector<TriggerText>* out);
// Writes them to `out` and counts them. kOk, kWriteFailed or kBreak.
int WriteTriggers(CDatabase& db, PassScript& out, TriggerSelection selection);

}  // namespace script
