#include "rebuild/rebuild_run.h"

#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "rebuild/sql_words.h"
#include "rebuild/statement_pipeline.h"
#include "rebuild/statement_tokens.h"

namespace rebuild {

namespace {

// Rows loaded between two commits: large transactions, bounded work to redo.
constexpr uint64_t kRowsPerTransaction = 100000;
// The savepoint that stands for a COMMIT whose commit waits for a full transaction.
constexpr std::string_view kCommittedSavepoint = "SAVEPOINT QYV_COMMITTED";
constexpr std::string_view kRollBackToCommitted = "ROLLBACK TO SAVEPOINT QYV_COMMITTED";
// Attachments that load rows side by side. One: the engine's work then runs beside the
// reading and binding; rows of one table through two attachments contend in the engine
// and load slower than through one, and tables come one after the other.
constexpr size_t kLanes = 1;
// Rows of a table that go through the attachment that runs the DDL before the rest go to
// the lanes: a lane's first row of a table just created costs the engine several
// milliseconds (about the time of the CREATE TABLE), so tables of a few rows, as most of
// a large catalog's are, load faster without them.
constexpr uint64_t kRowsBeforeLanes = 256;
// Statements between two progress calls.
constexpr uint64_t kProgressEvery = 2000;
// DDL statements committed together under AUTODDL.
constexpr size_t kDdlGroupSize = 64;

// isql's own SET commands that only change how isql shows things.
constexpr std::string_view kDisplaySettings[] = {
    "ECHO",  "HEADING", "LIST",      "STATS",  "COUNT",   "PLAN",     "PLANONLY", "BAIL",
    "BLOB",  "BLOBDISPLAY", "WARNINGS", "WNG", "WIDTH", "ROWCOUNT", "EXPLAIN", "MAXROWS",
    "KEEP_TRAN_PARAMS", "PER_TABLE_STATS", "EXEC_PATH_DISPLAY", "SQLDA_DISPLAY"};

// isql commands that are not SQL and that a rebuild never runs.
constexpr std::string_view kIsqlCommands[] = {"SHELL", "OUTPUT", "INPUT", "EDIT", "SHOW", "HELP",
                                              "BLOBDUMP", "BLOBVIEW", "ADD", "COPY"};

// Statements that change data: they run in the data transaction. Everything else is DDL.
constexpr std::string_view kDataWords[] = {"INSERT", "UPDATE", "DELETE", "MERGE", "EXECUTE",
                                           "SELECT", "WITH", "UPSERT"};

// The first words of the DDL statements that join a group of DDL under AUTODDL; any
// other statement commits the group before it runs.
constexpr std::string_view kGroupedDdlWords[] = {"CREATE", "ALTER", "RECREATE", "DROP", "COMMENT",
                                                 "GRANT", "REVOKE", "DECLARE"};

// True when `name` names a server database (host:path, inet://...) rather than a file.
bool IsConnectionString(const std::string& name) {
  if (name.find("://") != std::string::npos) return true;
  const size_t colon = name.find(':');
  if (colon == std::string::npos) return false;
  // C:\... and C:/... are local paths.
  return !(colon == 1 && name.size() > 2 && (name[2] == '\\' || name[2] == '/'));
}

std::string_view FirstWord(Tokens& tokens) {
  return tokens.Is(sql::TokenKind::kWord) ? tokens.text() : std::string_view();
}

bool OneOf(std::string_view word, const std::string_view* list, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (SameWord(word, list[i])) return true;
  return false;
}

template <size_t N>
bool OneOf(std::string_view word, const std::string_view (&list)[N]) {
  return OneOf(word, list, N);
}

// A name after USER or ROLE: a string or a bare word.
bool NameArgument(Tokens& tokens, std::string* out) {
  if (tokens.Is(sql::TokenKind::kString)) {
    if (!StringBytes(tokens.text(), out)) return false;
  } else if (tokens.Is(sql::TokenKind::kWord) || tokens.Is(sql::TokenKind::kQuotedIdentifier)) {
    *out = tokens.text();
  } else {
    return false;
  }
  tokens.Advance();
  return true;
}

// A function name as the engine keeps it: a bare word in upper case, a quoted one as written.
std::string FunctionName(const Tokens& tokens) {
  if (tokens.AtEnd()) return {};
  std::string name(tokens.text());
  if (tokens.Is(sql::TokenKind::kQuotedIdentifier)) return name;
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

// True when a DECLARE EXTERNAL FUNCTION names the function module of the rebuild folder;
// *name gets the function's name.
bool DeclaresLoaderFunction(Tokens tokens, std::string* name) {
  std::string module;
  tokens.Advance();  // DECLARE
  if (tokens.TakeWord("EXTERNAL") && tokens.TakeWord("FUNCTION")) *name = FunctionName(tokens);
  while (!tokens.AtEnd()) {
    if (tokens.TakeWord("MODULE_NAME"))
      return tokens.Is(sql::TokenKind::kString) && StringBytes(tokens.text(), &module) &&
             module == "qyv_udf.dll";
    tokens.Advance();
  }
  return false;
}

}  // namespace

RebuildRun::RebuildRun(const ClientLibrary& client, RunSettings settings)
    : connection_(client),
      loader_(connection_, settings.folder),
      lanes_(client, settings.folder),
      settings_(std::move(settings)) {
  // A row that failed in a batch: reported at its own statement, and not loaded.
  loader_.rowFailed = [this](const RowOrigin& origin, const std::string& message) {
    --counts_.rows;
    Report(*origin.script, origin.line, message);
  };
}

std::string RebuildRun::ScriptDatabase(const std::string& name) const {
  if (!settings_.database.empty()) return settings_.database;
  if (IsConnectionString(name)) return name;
  // The batch files run in the folder: a relative name is a file of the folder.
  return platform::ToNarrow(platform::JoinPath(settings_.folder, platform::FromNarrow(name)));
}

void RebuildRun::Fail(const Statement& statement, const std::string& message) {
  Report(script_, statement.line, message);
}

void RebuildRun::Report(const std::string& script, size_t line, const std::string& message) {
  ++counts_.errors;
  if (!report) return;
  // As isql reports it: the state on the first line, then the engine's message.
  std::string state, text = message;
  constexpr std::string_view kState = "SQLSTATE = ";
  if (text.compare(0, kState.size(), kState) == 0) {
    const size_t end = text.find('\n');
    state = ", " + text.substr(0, end);
    text.erase(0, end == std::string::npos ? text.size() : end + 1);
  }
  report("Statement failed" + state + ", in file " + script + " at line " + std::to_string(line) + ":\n" + text);
}

void RebuildRun::TakeLaneReports() {
  if (!lanes_.TakeReports(&laneReports_)) return;
  for (const RowLanes::Report& told : laneReports_) {
    if (told.rowLost) --counts_.rows;
    if (told.origin.script != nullptr) {
      Report(*told.origin.script, told.origin.line, told.message);
    } else {
      ++counts_.errors;
      if (report) report(told.message);
    }
  }
}

void RebuildRun::AskEngineVersion() {
  if (versionAsked_ || !connection_.attached()) return;
  versionAsked_ = true;
  engineVersion_ = connection_.EngineVersion();
  engineMajor_ = EngineMajorVersion(engineVersion_);
}

bool RebuildRun::RunPartialIndex(const Statement& statement, const PartialIndexBlock& block) {
  // Partial indices came with Firebird 5; an engine whose version is unknown is tried.
  if (engineMajor_ != 0 && engineMajor_ < 5) {
    ++counts_.leftOut;
    if (report)
      report("Left out, in file " + script_ + " at line " + std::to_string(statement.line) + ": partial index " +
             block.index + " on " + block.relation + " (the engine, " + engineVersion_ +
             ", has no partial indices)");
    return true;
  }
  for (const std::string& text : block.statements)
    if (!RunDdl(statement, text)) return true;
  return true;
}

void RebuildRun::TakeBreakBack() {
  // An embedded engine answers Ctrl-C by shutting its attachments down, which would lose
  // the rows since the last commit: the run stops by itself instead and commits them.
  if (breakFlag_ != nullptr) platform::InstallBreakHandler(breakFlag_);
}

void RebuildRun::RollBackScriptWork(const Statement& statement) {
  loader_.Release();
  lanes_.Undo();
  if (!connection_.inTransaction()) return;
  std::string error;
  if (committedMark_) {
    // Only what came after the last COMMIT; the rows before it stay and are committed.
    if (!connection_.Execute(std::string(kRollBackToCommitted), &error)) Fail(statement, error);
    CommitWork();
    return;
  }
  connection_.client().rollbackTransaction(connection_.status(), connection_.transaction());
  *connection_.transaction() = 0;
  pendingRows_ = 0;
}

void RebuildRun::CommitWork() {
  if (!ddlGroup_.empty()) CommitDdlGroup();
  loader_.Flush();
  lanes_.Commit();
  TakeLaneReports();
  committedMark_ = false;
  std::string error;
  if (!connection_.inTransaction()) return;
  if (!connection_.Commit(&error)) {
    ++counts_.errors;
    if (report) report("Commit failed, in file " + script_ + ": the work since the last commit is lost:\n" + error);
  }
  pendingRows_ = 0;
}

bool RebuildRun::Connect(const Statement& statement, std::string_view text) {
  Tokens tokens(text);
  tokens.Advance();  // CONNECT
  std::string name, user, password;
  if (!tokens.Is(sql::TokenKind::kString) || !StringBytes(tokens.text(), &name)) {
    Fail(statement, "CONNECT without a database name");
    return true;
  }
  tokens.Advance();
  while (!tokens.AtEnd()) {
    if (tokens.TakeWord("USER")) {
      if (!NameArgument(tokens, &user)) break;
    } else if (tokens.TakeWord("PASSWORD")) {
      if (!tokens.Is(sql::TokenKind::kString) || !StringBytes(tokens.text(), &password)) break;
      tokens.Advance();
    } else {
      tokens.Advance();
    }
  }
  target_.database = ScriptDatabase(name);
  target_.user = settings_.user.empty() ? (user.empty() ? "SYSDBA" : user) : settings_.user;
  target_.password = settings_.hasPassword ? settings_.password : password;
  // The first CONNECT decides the target: it is checked once.
  if (!connection_.attached() && !CheckTarget(statement)) return false;
  std::string error;
  if (connection_.attached()) {
    // Every script names the same database; one that asks for another connection
    // character set (SET NAMES before its CONNECT) is attached anew, as isql does.
    if (connection_.charset() == target_.charset) {
      connection_.SetDialect(target_.dialect);
      return true;
    }
    loader_.Release();
    CommitWork();
    if (!connection_.Detach(&error)) Fail(statement, error);
  }
  if (connection_.Attach(target_, &error)) {
    if (inMasterPrelude_ && !created_ && !settings_.replace) {
      // An older database.sql drops what it attaches to: a database is there.
      connection_.Detach(&error);
      fatal_ = "the database " + target_.database + " exists; it is replaced only with --replace";
      return false;
    }
    TakeBreakBack();
    AskEngineVersion();
    return true;
  }
  if (inMasterPrelude_) return true;  // no older database to drop
  fatal_ = "cannot attach to " + target_.database + " (" + script_ + ", line " +
           std::to_string(statement.line) + "): " + error;
  return false;
}

bool RebuildRun::CreateDatabase(const Statement& statement, std::string_view text) {
  Tokens tokens(text);
  tokens.Advance();  // CREATE
  tokens.Advance();  // DATABASE
  std::string name, user, password, charset;
  uint32_t pageSize = 0;
  if (!tokens.Is(sql::TokenKind::kString) || !StringBytes(tokens.text(), &name)) {
    fatal_ = "CREATE DATABASE without a file name in " + script_;
    return false;
  }
  tokens.Advance();
  while (!tokens.AtEnd()) {
    if (tokens.TakeWord("USER")) {
      NameArgument(tokens, &user);
    } else if (tokens.TakeWord("PASSWORD")) {
      if (tokens.Is(sql::TokenKind::kString)) StringBytes(tokens.text(), &password);
      tokens.Advance();
    } else if (tokens.TakeWord("PAGE_SIZE")) {
      tokens.Take('=');
      if (tokens.Is(sql::TokenKind::kNumber) && tokens.text().size() <= 5) {
        uint32_t value = 0;
        bool digits = true;
        for (char c : tokens.text()) {
          if (c < '0' || c > '9') digits = false;
          value = value * 10 + static_cast<uint32_t>(c - '0');
        }
        pageSize = digits ? value : 0;  // otherwise the engine's default
      }
      tokens.Advance();
    } else if (tokens.TakeWord("DEFAULT")) {
      if (tokens.TakeWord("CHARACTER") && tokens.TakeWord("SET") && tokens.Is(sql::TokenKind::kWord)) {
        charset = tokens.text();
        tokens.Advance();
      }
    } else {
      tokens.Advance();
    }
  }
  lanes_.Stop();
  lanesTried_ = false;
  if (connection_.attached()) {
    std::string ignored;
    connection_.Detach(&ignored);
  }
  target_.database = ScriptDatabase(name);
  target_.user = settings_.user.empty() ? (user.empty() ? "SYSDBA" : user) : settings_.user;
  target_.password = settings_.hasPassword ? settings_.password : password;
  target_.pageSize = settings_.pageSize != 0 ? settings_.pageSize : pageSize;
  target_.dbCharset = settings_.charset.empty() ? charset : settings_.charset;
  // Pages are written without waiting for the disk while the database is loaded; the
  // end of the run switches forced writes on, as a new database has them.
  target_.forcedWrites = 0;
  if (!CheckTarget(statement) || !DropExisting(statement)) return false;
  std::string error;
  if (!connection_.Create(target_, &error)) {
    fatal_ = "cannot create the database " + target_.database + " (" + script_ + ", line " +
             std::to_string(statement.line) + "): " + error;
    return false;
  }
  target_.forcedWrites = -1;
  created_ = true;
  TakeBreakBack();
  AskEngineVersion();
  // The engine may make another page size than asked for (Firebird 3 makes 16384 of
  // 32768, and every engine since Firebird 3 at least 4096): say which it made.
  counts_.pageSize = connection_.PageSize();
  if (report && target_.pageSize != 0 && counts_.pageSize != 0 && counts_.pageSize != target_.pageSize)
    report("Note: the engine made the database with pages of " + std::to_string(counts_.pageSize) +
           " bytes, not " + std::to_string(target_.pageSize));
  inMasterPrelude_ = false;
  return true;
}

namespace {

// The file a database name reaches on this machine: a local path, or the path of a
// connection string such as host:/data/x.fdb (the server may be this machine).
std::string LocalPart(const std::string& database) {
  if (!IsConnectionString(database)) return database;
  const size_t scheme = database.find("://");
  if (scheme != std::string::npos) {
    const size_t slash = database.find('/', scheme + 3);
    return slash == std::string::npos ? std::string() : database.substr(slash + 1);
  }
  return database.substr(database.find(':') + 1);
}

}  // namespace

bool RebuildRun::CheckTarget(const Statement& statement) {
  if (targetChecked_) return true;
  const std::string local = LocalPart(target_.database);
  const std::u16string path = platform::FromNarrow(local);
  platform::FileIdentity identity;
  const bool isSource =
      !local.empty() && ((settings_.hasSourceId && platform::IdentityOf(path, &identity) &&
                          identity == settings_.sourceId) ||
                         (!settings_.sourcePath.empty() &&
                          platform::AbsolutePath(path) == platform::FromUtf8(settings_.sourcePath)));
  if (isSource) {
    fatal_ = target_.database + " is the database this folder was recovered from (" + settings_.sourcePath +
             "); it is never replaced: name another DATABASE";
    return false;
  }
  if (!IsConnectionString(target_.database) && !settings_.replace &&
      (platform::FileExists(path) || platform::IsLink(path) || platform::IsDirectory(path))) {
    fatal_ = "the database " + target_.database + " exists; it is replaced only with --replace (" + script_ +
             ", line " + std::to_string(statement.line) + ")";
    return false;
  }
  targetChecked_ = true;
  return true;
}

bool RebuildRun::DropExisting(const Statement& statement) {
  if (!settings_.replace || created_) return true;
  std::string error;
  if (!connection_.attached() && !connection_.Attach(target_, &error)) return true;  // nothing there
  loader_.Release();
  if (!connection_.Drop(&error)) {
    fatal_ = "cannot drop the database " + target_.database + " to replace it (" + script_ + ", line " +
             std::to_string(statement.line) + "): " + error;
    return false;
  }
  return true;
}

bool RebuildRun::HandleSet(std::string_view text) {
  Tokens tokens(text);
  tokens.Advance();  // SET
  const std::string_view what = FirstWord(tokens);
  if (SameWord(what, "NAMES")) {
    tokens.Advance();
    if (tokens.Is(sql::TokenKind::kWord)) target_.charset = tokens.text();
    return true;
  }
  if (SameWord(what, "SQL")) {
    // SET SQL DIALECT n: the statements that follow, and a database created after it.
    tokens.Advance();
    if (tokens.IsWord("DIALECT")) {
      tokens.Advance();
      if (tokens.Is(sql::TokenKind::kNumber)) {
        target_.dialect = tokens.text() == "1" ? 1 : 3;
        connection_.SetDialect(target_.dialect);
      }
    }
    return true;
  }
  if (SameWord(what, "AUTODDL") || SameWord(what, "AUTO")) {
    tokens.Advance();
    autoDdl_ = !tokens.IsWord("OFF");
    return true;
  }
  if (SameWord(what, "TIME")) {
    tokens.Advance();
    return !tokens.IsWord("ZONE");  // SET TIME ZONE is SQL
  }
  return OneOf(what, kDisplaySettings);
}

bool RebuildRun::RunAsItStands(const Statement& statement, std::string_view text) {
  text_.assign(text);
  std::string error;
  if (!connection_.Execute(text_, &error)) {
    Fail(statement, error);
    return false;
  }
  return true;
}

bool RebuildRun::RunDdl(const Statement& statement, std::string_view text) {
  // Prepared inserts hold their tables, and DDL sees the rows loaded before it (those of
  // the lanes once they are committed).
  loader_.Release();
  lanes_.Release();
  if (!autoDdl_) {
    if (lanes_.active()) CommitWork();
    return RunAsItStands(statement, text);
  }
  // The transaction holds the group's DDL and nothing else, or else is committed first.
  if (ddlGroup_.empty()) CommitWork();
  text_.assign(text);
  std::string error;
  if (!connection_.Execute(text_, &error)) {
    if (ddlGroup_.empty()) {
      Fail(statement, error);
      if (connection_.inTransaction() && !connection_.Commit(&error)) Fail(statement, error);
      return false;
    }
    return RunGroupAlone(std::string(text), script_, statement.line);
  }
  ddlGroup_.push_back(GroupedDdl{std::string(text), script_, statement.line});
  if (ddlGroup_.size() >= kDdlGroupSize) CommitDdlGroup();
  return true;
}

bool RebuildRun::RunGroupAlone(const std::string& text, const std::string& script, size_t line) {
  // As isql runs them: each failure is then the statement's own.
  connection_.client().rollbackTransaction(connection_.status(), connection_.transaction());
  *connection_.transaction() = 0;
  std::vector<GroupedDdl> group;
  group.swap(ddlGroup_);
  for (const GroupedDdl& ddl : group) RunDdlAlone(ddl.text, ddl.script, ddl.line);
  const uint64_t errors = counts_.errors;
  RunDdlAlone(text, script, line);
  return counts_.errors == errors;
}

void RebuildRun::CreateTablesAhead() {
  std::string error;
  for (size_t s = scriptIndex_ + 1; s < scripts_->size() && ddlGroup_.size() < kDdlGroupSize; ++s) {
    TablePrelude prelude;
    // The scripts the readers have read so far. Its CONNECT keeps this attachment only
    // with the same character set, and its statement reads the same only in the same
    // dialect.
    if (!pipeline_->TakeTablePrelude(s, &prelude) || prelude.charset != connection_.charset() ||
        prelude.dialect != target_.dialect)
      return;
    createdAhead_[s] = prelude.line;
    ++counts_.tables;
    text_.assign(prelude.create);
    if (!connection_.Execute(text_, &error)) {
      RunGroupAlone(prelude.create, (*scripts_)[s], prelude.line);
      return;
    }
    ddlGroup_.push_back(GroupedDdl{std::move(prelude.create), (*scripts_)[s], prelude.line});
  }
}

void RebuildRun::CommitDdlGroup() {
  if (ddlGroup_.empty()) return;
  std::vector<GroupedDdl> group;
  group.swap(ddlGroup_);
  std::string error;
  // A commit that fails has undone the whole group (Connection::Commit rolls it back).
  if (connection_.Commit(&error)) return;
  for (const GroupedDdl& ddl : group) RunDdlAlone(ddl.text, ddl.script, ddl.line);
}

void RebuildRun::RunDdlAlone(const std::string& text, const std::string& script, size_t line) {
  text_.assign(text);
  std::string error;
  bool ok = connection_.Execute(text_, &error);
  if (ok && connection_.inTransaction()) ok = connection_.Commit(&error);
  if (!ok) {
    Report(script, line, error);
    if (connection_.inTransaction()) {
      std::string ignored;
      connection_.Commit(&ignored);
    }
    Tokens tokens(text);
    if (SameWord(FirstWord(tokens), "CREATE")) {
      tokens.Advance();
      // The table was counted when the group took it.
      if (tokens.IsWord("TABLE") && counts_.tables > 0) --counts_.tables;
    }
  }
}

bool RebuildRun::RunStatement(const Statement& statement, const InsertStatement* parsed) {
  ++counts_.statements;
  Tokens tokens(statement.text, *statement.tokens);
  const std::string_view first = FirstWord(tokens);
  TakeLaneReports();
  const bool createdTable = createdTable_;
  createdTable_ = false;
  // It ran (or failed and was reported) with the group of an earlier table's script.
  if (createdAhead_[scriptIndex_] == statement.line && SameWord(first, "CREATE")) return true;
  // The COMMIT of a table just created: the tables of the scripts that follow join it.
  if (createdTable && autoDdl_ && ddlGroup_.size() == 1 && SameWord(first, "COMMIT")) CreateTablesAhead();
  if (!ddlGroup_.empty() && !OneOf(first, kGroupedDdlWords)) CommitDdlGroup();
  // Rows waiting in a batch go in before any other statement runs.
  if (parsed == nullptr || !SameWord(first, "INSERT")) {
    loader_.Flush();
    lanes_.Flush();
  }
  if (SameWord(first, "CONNECT")) return Connect(statement, statement.text);
  if (SameWord(first, "CREATE") || SameWord(first, "DROP")) {
    Tokens next(statement.text, *statement.tokens);
    next.Advance();
    if (next.IsWord("DATABASE")) {
      CommitDdlGroup();
      if (SameWord(first, "CREATE")) return CreateDatabase(statement, statement.text);
      if (!connection_.attached()) return true;  // nothing to drop
      loader_.Release();
      lanes_.Stop();
      lanesTried_ = false;
      std::string error;
      if (!connection_.Drop(&error)) Fail(statement, error);
      return true;
    }
  }
  std::string function;
  if (masterScript_ && SameWord(first, "DECLARE") && DeclaresLoaderFunction(tokens, &function)) {
    // The functions the batch files' rows call: the loader does their work itself, so
    // the new database does not need the module (which a server may not allow).
    if (!function.empty()) loaderFunctions_.insert(function);
    return true;
  }
  if (SameWord(first, "DROP") && !loaderFunctions_.empty()) {
    // DROP [EXTERNAL] FUNCTION of a function that was never declared here.
    Tokens drop(statement.text, *statement.tokens);
    drop.Advance();
    drop.TakeWord("EXTERNAL");
    if (drop.TakeWord("FUNCTION") && loaderFunctions_.count(FunctionName(drop)) != 0) return true;
  }
  if (SameWord(first, "EXIT") || SameWord(first, "QUIT")) {
    // EXIT commits the script's work, QUIT rolls it back.
    if (SameWord(first, "EXIT"))
      CommitWork();
    else
      RollBackScriptWork(statement);
    scriptEnded_ = true;
    return true;
  }
  if (SameWord(first, "SET") && HandleSet(statement.text)) return true;
  if (OneOf(first, kIsqlCommands)) {
    Fail(statement, "not run: " + std::string(first) + " is an isql command, which a rebuild does not run");
    return true;
  }
  if (!connection_.attached()) {
    Fail(statement, "not run: no database is attached (the script has no CONNECT before it)");
    return true;
  }
  if (SameWord(first, "COMMIT")) {
    // Rows are committed in large transactions; DDL and the end commit the rest. A
    // savepoint marks what this COMMIT would have committed, for a ROLLBACK after it.
    if (pendingRows_ == 0 || pendingRows_ >= kRowsPerTransaction) {
      CommitWork();
    } else {
      std::string error;
      if (!connection_.Execute(std::string(kCommittedSavepoint), &error)) {
        Fail(statement, error);
        CommitWork();
      } else {
        committedMark_ = true;
        lanes_.Mark();
      }
    }
    return true;
  }
  if (SameWord(first, "ROLLBACK")) {
    RollBackScriptWork(statement);
    return true;
  }
  if (SameWord(first, "INSERT") && parsed != nullptr) {
    if (parsed->table != rowsTable_) {
      rowsTable_.assign(parsed->table);
      tableRows_ = 0;
    }
    const bool laneRow = ++tableRows_ > kRowsBeforeLanes;
    if (laneRow && !lanesTried_) {
      // The lanes attach once a table has many rows: from then on, the rows of a table
      // past its first ones go through them.
      lanesTried_ = true;
      std::string ignored;  // without lanes the rows go through this attachment
      if (lanes_.Start(target_, kLanes, &ignored)) TakeBreakBack();
    }
    if (laneRow && lanes_.active()) {
      if (tableRows_ == kRowsBeforeLanes + 1) loader_.Flush();
      lanes_.Insert(statement.text, *parsed, RowOrigin{scriptName_, statement.line});
      ++counts_.rows;
      ++pendingRows_;
      return true;
    }
    std::string error, blobError;
    switch (loader_.Insert(*parsed, RowOrigin{scriptName_, statement.line}, &error, &blobError)) {
      case RowLoader::Result::kFailed: Fail(statement, error); break;
      case RowLoader::Result::kInserted:
        ++counts_.rows;
        ++pendingRows_;
        break;
      case RowLoader::Result::kAsItStands:
        if (RunAsItStands(statement, statement.text)) {
          ++counts_.rows;
          ++counts_.rowsAsWritten;
          ++pendingRows_;
        }
        break;
    }
    if (!blobError.empty()) Fail(statement, "a blob of the row is NULL: " + blobError);
    return true;
  }
  if (SameWord(first, "EXECUTE")) {
    PartialIndexBlock block;
    if (ParsePartialIndexBlock(statement.text, *statement.tokens, &block)) return RunPartialIndex(statement, block);
  }
  if (OneOf(first, kDataWords)) {
    // A statement that reads the rows sees those of the lanes once they are committed.
    if (lanes_.active()) CommitWork();
    if (RunAsItStands(statement, statement.text) && SameWord(first, "INSERT")) {
      ++counts_.rows;
      ++counts_.rowsAsWritten;
    }
    return true;
  }
  if (RunDdl(statement, statement.text) && SameWord(first, "CREATE")) {
    Tokens next(statement.text, *statement.tokens);
    next.Advance();
    if (next.IsWord("TABLE")) {
      ++counts_.tables;
      createdTable_ = ddlGroup_.size() == 1;
    }
  }
  return true;
}

RebuildRun::Outcome RebuildRun::Run(const std::vector<std::string>& scripts,
                                    const std::function<void(const std::string&, double)>& progress,
                                    volatile unsigned char* breakFlag) {
  breakFlag_ = breakFlag;
  // Sizes of all scripts, for the share done.
  uint64_t total = 0, done = 0;
  std::vector<uint64_t> sizes;
  std::vector<std::u16string> paths;
  for (const std::string& name : scripts) {
    paths.push_back(platform::JoinPath(settings_.folder, platform::FromNarrow(name)));
    platform::File file;
    int64_t size = -1;
    if (file.Open(paths.back(), platform::Access::kRead, platform::Disposition::kOpenExisting))
      size = file.Size();
    sizes.push_back(size > 0 ? static_cast<uint64_t>(size) : 0);
    total += sizes.back();
  }
  const auto share = [&](uint64_t bytes) {
    return total == 0 ? 0.0 : static_cast<double>(bytes) / static_cast<double>(total);
  };
  scripts_ = &scripts;
  createdAhead_.assign(scripts.size(), 0);
  StatementPipeline pipeline(std::move(paths));
  pipeline_ = &pipeline;
  Outcome outcome = Outcome::kDone;
  size_t current = scripts.size();  // the script whose statements run
  uint64_t n = 0;
  while (outcome == Outcome::kDone) {
    const ScriptItem* item = pipeline.Next();
    if (item == nullptr) break;
    if (item->script != current) {
      current = item->script;
      scriptIndex_ = current;
      createdTable_ = false;
      script_ = scripts[current];
      scriptName_ = &scripts[current];
      inMasterPrelude_ = current == 0;
      masterScript_ = current == 0;
      scriptEnded_ = false;
      // Each script runs as an isql run of its own: no SET NAMES, dialect 3, until
      // the script says otherwise.
      target_.charset.clear();
      target_.dialect = 3;
      connection_.SetDialect(3);
      ++counts_.scripts;
      if (progress) progress(script_, share(done));
    }
    if (breakFlag != nullptr && *breakFlag != 0) {
      outcome = Outcome::kCancelled;
      break;
    }
    Statement statement;
    statement.text = item->text;
    statement.line = item->line;
    statement.tokens = &item->tokens;
    switch (item->kind) {
      case ScriptItem::Kind::kOpenFailed:
        ++counts_.errors;
        if (report) report("Cannot open the script " + script_ + ": it is left out");
        break;
      case ScriptItem::Kind::kReadError:
        ++counts_.errors;
        if (report) report("Cannot read the script " + script_ + " past byte " + std::to_string(item->consumed));
        break;
      case ScriptItem::Kind::kCut:
        if (!scriptEnded_)
          Fail(statement, "the script ends inside this statement (no terminator " + item->terminator +
                              " follows it): not run");
        break;
      case ScriptItem::Kind::kStatement:
        if (scriptEnded_) break;  // after EXIT or QUIT
        if (!RunStatement(statement, item->isInsert ? &item->insert : nullptr)) outcome = Outcome::kFatal;
        if (progress && ++n % kProgressEvery == 0) progress(script_, share(done + item->consumed));
        break;
      case ScriptItem::Kind::kScriptEnd:
        done += sizes[current];
        // isql ends every script with a commit; here rows wait for a full transaction.
        if (pendingRows_ == 0 || pendingRows_ >= kRowsPerTransaction) CommitWork();
        break;
    }
  }
  CommitDdlGroup();
  pipeline.Stop();
  pipeline_ = nullptr;
  loader_.Release();
  lanes_.Stop();
  TakeLaneReports();
  counts_.blobs = loader_.blobs() + lanes_.blobs();
  counts_.rowsAsWritten += lanes_.rowsAsWritten();
  if (connection_.attached()) {
    std::string error;
    if (!connection_.Detach(&error)) {
      ++counts_.errors;
      if (report) report("The last commit failed: the rows since the commit before are lost:\n" + error);
    }
  }
  if (created_) {
    // Every page is on disk from here on; later commits wait for the disk again.
    Connection last(connection_.client());
    Target target = target_;
    target.forcedWrites = 1;
    // A database of dialect 1 whose scripts ran in dialect 3 gets its own dialect back.
    target.setDialect = settings_.finalDialect;
    std::string error;
    if (!last.Attach(target, &error) || !last.Detach(&error)) {
      ++counts_.errors;
      if (report)
        report(std::string(settings_.finalDialect == 1 ? "Cannot switch forced writes on and set SQL dialect 1"
                                                       : "Cannot switch forced writes on") +
               " in the new database:\n" + error);
    }
  }
  if (progress && outcome == Outcome::kDone) progress("", 1.0);
  return outcome;
}

}  // namespace rebuild
