// Runs the scripts of a rebuild folder through one attachment: isql's commands
// (CONNECT, CREATE DATABASE, DROP DATABASE, COMMIT, SET), rows through the row loader,
// every other statement as it stands. A failed statement is reported with its file, its
// line and the engine's message, counted, and the rebuild goes on.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/file.h"
#include "rebuild/connection.h"
#include "rebuild/insert_statement.h"
#include "rebuild/partial_index_block.h"
#include "rebuild/row_lanes.h"
#include "rebuild/row_loader.h"
#include "rebuild/script_reader.h"
#include "rebuild/statement_pipeline.h"

namespace rebuild {

struct RunSettings {
  std::u16string folder;
  std::string database;   // empty: the scripts' name, in the folder
  std::string user;       // empty: the scripts'
  std::string password;   // empty: the scripts'
  bool hasPassword = false;
  uint32_t pageSize = 0;  // 0: the scripts'
  std::string charset;    // empty: the scripts'
  // An existing database is dropped and built anew; without it, refused.
  bool replace = false;
  // The database the folder was recovered from, which is never attached, dropped or
  // replaced: its recorded path and identity.
  std::string sourcePath;
  bool hasSourceId = false;
  platform::FileIdentity sourceId;
  // The SQL dialect the database is given at the end (the folder's record); 0: none.
  int finalDialect = 0;
};

struct RunCounts {
  uint64_t scripts = 0;
  uint64_t statements = 0;
  uint64_t tables = 0;
  uint64_t rows = 0;
  uint64_t rowsAsWritten = 0;  // of them, rows whose statement ran as it stands
  uint64_t blobs = 0;
  uint64_t errors = 0;
  uint64_t leftOut = 0;  // statements the engine cannot hold, left out (partial indices)
  uint32_t pageSize = 0;  // of the database made; 0 when the engine did not tell it
};

class RebuildRun {
 public:
  enum class Outcome { kDone, kFatal, kCancelled };

  RebuildRun(const ClientLibrary& client, RunSettings settings);

  // Runs `scripts` (names in the folder). `progress` is called now and then with the
  // script's name and the share of all script bytes done (0..1).
  Outcome Run(const std::vector<std::string>& scripts,
              const std::function<void(const std::string&, double)>& progress,
              volatile unsigned char* breakFlag);

  const RunCounts& counts() const { return counts_; }
  // What stopped the run (kFatal).
  const std::string& fatal() const { return fatal_; }
  // The database that was built.
  const std::string& database() const { return target_.database; }
  // Called with each report of a failed statement (several lines, no final line end).
  std::function<void(const std::string&)> report;

 private:
  // parsed: the row of an INSERT that the loader binds, or null.
  bool RunStatement(const Statement& statement, const InsertStatement* parsed);
  void Fail(const Statement& statement, const std::string& message);
  void Report(const std::string& script, size_t line, const std::string& message);
  bool Connect(const Statement& statement, std::string_view text);
  bool CreateDatabase(const Statement& statement, std::string_view text);
  // Before target_.database is first attached or created: refuses the recovery's source
  // always and an existing database unless settings_.replace. false with fatal_ set.
  bool CheckTarget(const Statement& statement);
  // With --replace: drops the database at target_ when one is there.
  bool DropExisting(const Statement& statement);
  bool HandleSet(std::string_view text);
  // DDL: committed on its own (AUTODDL, as isql does), or with the transaction (AUTODDL
  // OFF). Under AUTODDL, the statements that follow one another are committed together
  // (see ddlGroup_).
  bool RunDdl(const Statement& statement, std::string_view text);
  // Commits the DDL group; when that commit fails, runs its statements again one at a
  // time with a commit each, so that each failure is the statement's own.
  void CommitDdlGroup();
  // One DDL statement of a group on its own, committed; reported when it fails.
  void RunDdlAlone(const std::string& text, const std::string& script, size_t line);
  // A statement failed that may fail only for what the group has not committed yet: the
  // group is undone and run again statement by statement, and then this one on its own.
  // false when this one fails again.
  bool RunGroupAlone(const std::string& text, const std::string& script, size_t line);
  // At the COMMIT of a table's CREATE TABLE: the CREATE TABLE statements of the table
  // scripts that follow (table_prelude.h) join its group, up to a full group.
  void CreateTablesAhead();
  bool RunAsItStands(const Statement& statement, std::string_view text);
  // A partial index: created where the engine has them, otherwise reported and left out.
  bool RunPartialIndex(const Statement& statement, const PartialIndexBlock& block);
  // Asks the engine's version the first time a database is attached.
  void AskEngineVersion();
  void CommitWork();
  // ROLLBACK or QUIT: undoes the work since the script's last COMMIT.
  void RollBackScriptWork(const Statement& statement);
  void TakeBreakBack();
  // Reports what the row lanes told since the last call.
  void TakeLaneReports();
  std::string ScriptDatabase(const std::string& name) const;

  Connection connection_;
  RowLoader loader_;
  RowLanes lanes_;             // rows through several attachments, once rows come
  bool lanesTried_ = false;
  std::string rowsTable_;      // the table of the last INSERT row, as the statement names it
  uint64_t tableRows_ = 0;     // its rows one after the other so far
  std::vector<RowLanes::Report> laneReports_;
  RunSettings settings_;
  Target target_;
  RunCounts counts_;
  std::string fatal_;
  std::string script_;         // the script being run
  const std::string* scriptName_ = nullptr;  // the same, in the list of scripts (rows keep it)
  bool masterScript_ = false;     // running database.sql
  // Functions of the rebuild module whose declarations were skipped (upper case): the
  // script that drops them at the end has nothing to drop.
  std::set<std::string> loaderFunctions_;
  bool inMasterPrelude_ = false;  // database.sql before its CREATE DATABASE
  bool autoDdl_ = true;
  // DDL statements run under AUTODDL since the last commit, committed together once a
  // statement of another kind comes or the group is full: a commit of its own for each
  // costs the engine more than the statement. The transaction holds nothing else.
  struct GroupedDdl {
    std::string text;
    std::string script;
    size_t line = 0;
  };
  std::vector<GroupedDdl> ddlGroup_;
  StatementPipeline* pipeline_ = nullptr;  // the scripts' statements, during Run
  const std::vector<std::string>* scripts_ = nullptr;  // their names
  size_t scriptIndex_ = 0;     // the script being run
  // Per script: the line of its CREATE TABLE when it ran with an earlier script's group
  // (it is passed over when it comes), 0 otherwise.
  std::vector<size_t> createdAhead_;
  bool createdTable_ = false;  // the last statement was a CREATE TABLE, alone in its group
  bool created_ = false;       // this run made the database
  bool targetChecked_ = false; // CheckTarget has passed
  bool scriptEnded_ = false;   // EXIT or QUIT
  uint64_t pendingRows_ = 0;   // rows since the last commit
  bool committedMark_ = false; // the savepoint of a waiting COMMIT is set
  std::string text_;           // a statement as NUL-terminated text
  bool versionAsked_ = false;
  std::string engineVersion_;  // the engine's version text; empty when it told none
  int engineMajor_ = 0;        // its major version; 0 unknown
  volatile unsigned char* breakFlag_ = nullptr;
};

}  // namespace rebuild
