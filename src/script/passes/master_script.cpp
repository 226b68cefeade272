#include "script/passes/master_script.h"

#include <cstdint>
#include <cstring>

#include "log/log.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "run/run_state.h"
#include "catalog/system_columns.h"
#include "script/passes/database.h"
#include "script/passes/dialect.h"
#include "script/passes/domains.h"
#include "script/passes/sql_security.h"
#include "script/text/sql_text.h"

namespace script {

// The long hexadecimal texts are of CHARACTER SET NONE: in a database whose default
// character set is UTF8, a CSTRING(32767) would need four times the bytes the engine
// allows and the declaration would fail.
const std::string_view kBlobFunctionDeclarations =
    "DECLARE EXTERNAL FUNCTION HEX2BLOB \nCSTRING(32767) CHARACTER SET NONE, \nBLOB \nRETURNS PARAMETER 2 \n"
    "ENTRY_POINT 'udf_hex2blob' MODULE_NAME 'qyv_udf.dll'; \n/*OneQuery*/\n"
    "DECLARE EXTERNAL FUNCTION BLOB_APPEND_HEX \nBLOB, \nCSTRING(32767) CHARACTER SET NONE, \nBLOB \n"
    "RETURNS PARAMETER 3 \nENTRY_POINT 'udf_blob_append_hex' MODULE_NAME 'qyv_udf.dll'; \n"
    "/*OneQuery*/\n"
    "DECLARE EXTERNAL FUNCTION FILE2BLOB \nCSTRING(512), \nBLOB \nRETURNS PARAMETER 2 \n"
    "ENTRY_POINT 'udf_file2blob' MODULE_NAME 'qyv_udf.dll';\n/*OneQuery*/\n"
    "DECLARE EXTERNAL FUNCTION DATAFILE2BLOB \nCSTRING(512), \nCSTRING(12),\nBLOB \n"
    "RETURNS PARAMETER 3 \nENTRY_POINT 'udf_datafile2blob' MODULE_NAME 'qyv_udf.dll';\n";

const std::string_view kShellHeader =
    "#!/bin/sh\n"
    "# Rebuilds the recovered database by running the scripts of this folder in order.\n"
    "# usage: runme.sh [ISQL]  (the isql program or its folder; default: isql-fb or isql\n"
    "# found on PATH)\n"
    "ISQL=\"$1\"\n"
    "if [ -z \"$ISQL\" ]; then\n"
    "\tISQL=$(command -v isql-fb || command -v isql) || {\n"
    "\t\techo \"usage: runme.sh [path of isql]\" >&2\n"
    "\t\texit 1\n"
    "\t}\n"
    "elif [ -d \"$ISQL\" ]; then\n"
    "\tif [ -x \"$ISQL/isql-fb\" ]; then ISQL=\"$ISQL/isql-fb\"; else ISQL=\"$ISQL/isql\"; fi\n"
    "fi\n"
    "case \"$ISQL\" in\n"
    "*/*) [ -x \"$ISQL\" ] ;;\n"
    "*) command -v \"$ISQL\" >/dev/null 2>&1 ;;\n"
    "esac || {\n"
    "\techo \"FAIL: Wrong path: $ISQL\" >&2\n"
    "\texit 1\n"
    "}\n"
    "cd \"$(dirname \"$0\")\" || exit 1\n"
    "# A folder whose recovery did not finish is never rebuilt as if it were whole.\n"
    "if [ \"$(head -n 1 qyv-folder.txt 2>/dev/null)\" != \"state: complete\" ]; then\n"
    "\techo \"runme.sh: this folder is not marked complete (see qyv-folder.txt); qyv-rebuild --partial "
    "rebuilds what it holds\" >&2\n"
    "\texit 1\n"
    "fi\n";

const std::string_view kBatchStart =
    "@cd /d \"%~dp0\"\n"
    "@set QYV_STATE=\n"
    "@for /f \"usebackq delims=\" %%s in (\"qyv-folder.txt\") do @if not defined QYV_STATE set \"QYV_STATE=%%s\"\n"
    "@if not \"%QYV_STATE%\"==\"state: complete\" (\n"
    "\t@echo runme.bat: this folder is not marked complete, see qyv-folder.txt. qyv-rebuild.exe --partial "
    "rebuilds what it holds.\n"
    "\t@exit /b 1\n"
    ")\n";

const std::string_view kShellEnd = "exit 0\n";

std::string RebuiltDatabaseName(const std::u16string& inputPath) {
  platform::PathParts parts = platform::SplitPath(inputPath);
  std::u16string wide = u"Recovered_" + parts.name + parts.extension;
  if (wide.size() > 259) wide.resize(259);
  bool replaced = false;
  std::string narrow = platform::ToNarrow(wide, &replaced);
  if (!replaced) return narrow;
  size_t dot = narrow.rfind('.');
  return "RecoveredDB" + (dot == std::string::npos ? std::string() : narrow.substr(dot));
}

std::string AdminPassword(const std::u16string& password) {
  bool replaced = false;
  std::string narrow = platform::ToNarrow(password, &replaced);
  if (!replaced && !narrow.empty()) return narrow;
  return platform::ToNarrow(VqInternalData::DefaultPassword);
}

std::string ConnectStatement(std::string_view database, std::string_view password) {
  return "CONNECT " + StringLiteral(database) + " USER 'SYSDBA' PASSWORD " +
         StringLiteral(password) + ";\n";
}

std::string CreateDatabaseStatement(std::string_view database, std::string_view password,
                                    uint32_t pageSize, std::string_view charset) {
  std::string text = "CREATE DATABASE " + StringLiteral(database) + " USER 'SYSDBA' PASSWORD " +
                     StringLiteral(password);
  if (pageSize != 0) text += " PAGE_SIZE " + std::to_string(pageSize);
  if (!charset.empty()) {
    text += " DEFAULT CHARACTER SET ";
    text += charset;
  }
  return text + ";\n";
}

uint32_t RebuiltPageSize(uint32_t originalPageSize) {
  // The clause takes a 16-bit value; the engine raises 1024 and 2048 itself.
  constexpr uint32_t kLargest = 16384;
  if (originalPageSize < 1024 || (originalPageSize & (originalPageSize - 1)) != 0) return 0;
  return originalPageSize > kLargest ? kLargest : originalPageSize;
}

std::string LingerStatement(CDatabase& db) {
  CTable& database = SystemTable(db, catalog::kRelDatabase);
  CatalogRow row(database);
  if (database.MoveFirst(true) < 0 || database.AtEnd()) return {};
  const int64_t seconds = row.Number("RDB$LINGER");
  // A new database lingers for 0 seconds; the engine takes up to a 32-bit count.
  if (seconds <= 0 || seconds > INT32_MAX) return {};
  return "ALTER DATABASE SET LINGER TO " + std::to_string(seconds) + ";\n";
}

std::string DefaultCharacterSet(CDatabase& db) {
  CTable& database = SystemTable(db, catalog::kRelDatabase);
  CatalogRow row(database);
  if (database.MoveFirst(true) < 0 || database.AtEnd()) return {};
  const std::string name = row.Text("RDB$CHARACTER_SET_NAME");
  if (name.empty() || !IsBareIdentifier(name)) return {};
  CharacterSets charsets;
  if (charsets.Load(db) != kOk || !charsets.Contains(name)) return {};
  return name;
}

}  // namespace script

namespace {

// One pass in run order: its slot, its log number and texts.
struct PassEntry {
  int (CDatabase::*run)();
  const char* name;  // "UDFs" gives "Pass 1: Creating UDFs..."
};

constexpr PassEntry kPasses[] = {
    {&CDatabase::CreateUDFs, "UDFs"},
    {&CDatabase::CreateExceptions, "Exceptions"},
    {&CDatabase::CreateGenerators, "Generators"},
    {&CDatabase::CreateCollations, "Collations"},
    {&CDatabase::CreateCharacterSets, "Character sets"},
    {&CDatabase::CreateDomains, "Domains"},
    // Then the computed columns and the domains' checks.
    {&CDatabase::CreateTables, "Tables"},
    {&CDatabase::CreateConstraints, "Constraints"},
    // Before the views and procedures: a PLAN in their sources may name an index.
    {&CDatabase::CreateIndices, "Indices"},
    // The views that need no routine.
    {&CDatabase::CreateViews, "Views"},
    // Every routine with an empty body; then, each once what it needs exists
    // (creation_order.h), the other views, the triggers of views, the routines' bodies
    // and the expressions the earlier passes left because they call routines.
    {&CDatabase::CreateProcedures, "Procedures"},
    {&CDatabase::CreateRoles, "Roles"},
    {&CDatabase::CreateGrants, "Grants"},
    {&CDatabase::CreateMappings, "Mappings"},
    {&CDatabase::CreateComments, "Comments"},
    {&CDatabase::DropRebuildHelpers, "DropHelpers"},
    // The triggers of tables and the database-wide triggers, and the grants to triggers.
    {&CDatabase::CreateTriggers, "Triggers"},
};


}  // namespace

int CDatabase::CreateScripts() {
  scriptNames.Reset();
  columnCatalog.Reset();
  tableCatalog.Reset();
  writtenDomains.clear();
  domainChecks.clear();
  computedColumns.clear();
  constraintIndices.Clear();
  deferredViews.clear();
  routineExpressions.clear();
  deferredIndexNames.clear();
  laterObjectNames.clear();
  laterObjectNamesLoaded = false;
  deferredTriggerGrants.clear();
  viewTriggersWritten = false;
  scriptWriteFailed = false;

  CreateOutputFile(u"runme.bat", &batchFiles.bat);
  if (batchFiles.bat.IsOpen()) {
    batchFiles.bat.Write(BatchHeader, strnlen(BatchHeader, sizeof BatchHeader));
    batchFiles.bat.Write(script::kBatchStart.data(), script::kBatchStart.size());
  }
  CreateOutputFile(u"runme.sh", &batchFiles.sh, true);
  if (batchFiles.sh.IsOpen()) batchFiles.sh.Write(script::kShellHeader.data(), script::kShellHeader.size());

  CreateOutputFile(u"database.sql", &masterScript);
  AddMasterScriptLines(batchFiles);

  databaseName = script::RebuiltDatabaseName(InputPath);
  const std::string password = script::AdminPassword(VqInternalData::Password);
  ConnectLine = script::ConnectStatement(databaseName, password);
  // A dialect 1 database is rebuilt in dialect 1: every script sets it before it
  // connects, and database.sql before it creates the database.
  script::ScriptsInDialect1 = false;
  script::DialectOneAfterRebuild = false;
  if (SqlDialect1) {
    std::string reason;
    script::ScriptsInDialect1 = script::FitsDialect1(*this, &reason);
    script::DialectOneAfterRebuild = !script::ScriptsInDialect1;
    if (script::ScriptsInDialect1)
      ConnectLine = "SET SQL DIALECT 1;\n" + std::string(kQueryMarker) + ConnectLine;
    else
      gLog.Printf("SQL dialect 1 database rebuilt in dialect 3: %s, and dialect 1 has no quoted names; "
                  "qyv-rebuild gives the database dialect 1 at the end",
                  reason.c_str());
  }

  // The query that needs the external-function module, run right after database.sql.
  script::OutputFile check;
  CreateOutputFile(platform::FromNarrow(kFunctionCheckScript), &check);
  int result = WriteStatement(check, ConnectLine);
  if (result == 0) result = WriteStatement(check, "SELECT 1 FROM RDB$DATABASE WHERE HEX2BLOB('00') IS NULL;\n");
  if (!check.Close()) result = kWriteFailed;
  if (result == kWriteFailed) {
    gLog.Error("CDatabase::CreateScripts: cannot write CheckFunctions.sql");
    return kWriteFailed;
  }

  // Every write is checked: a master script with a hole would pass for a good one. It
  // creates the database and never drops one: an existing database stays as it is and
  // the script fails.
  // A database made in dialect 1 is created by a client of dialect 1.
  if (script::ScriptsInDialect1) result = WriteStatement(masterScript, "SET SQL DIALECT 1;\n");
  if (result == 0)
    result = WriteStatement(masterScript, script::CreateDatabaseStatement(
                                              databaseName, password, script::RebuiltPageSize(pageSize),
                                              script::DefaultCharacterSet(*this)));
  if (result == 0) result = WriteStatement(masterScript, "COMMIT;\n");
  if (const std::string security = script::DatabaseSecurityStatement(*this);
      result == 0 && !security.empty())
    result = WriteStatement(masterScript, security);
  if (const std::string linger = script::LingerStatement(*this); result == 0 && !linger.empty())
    result = WriteStatement(masterScript, linger);
  if (result == 0) result = WriteStatement(masterScript, script::kBlobFunctionDeclarations);
  if (!masterScript.Close()) result = kWriteFailed;
  if (result == kWriteFailed) {
    gLog.Error("CDatabase::CreateScripts: cannot write database.sql");
    return kWriteFailed;
  }

  int number = 0;
  for (const PassEntry& pass : kPasses) {
    ++number;
    gLog.Printf("Pass %d: Creating %s...", number, pass.name);
    result = (this->*pass.run)();
    if (BreakRaised()) return kBreak;
    // A script of the pass that could not be written whole, seen only at its close.
    if (scriptWriteFailed && result != kNoCatalog) result = kWriteFailed;
    gLog.Printf("Creating %s done with res = [%d].", pass.name, result);
    if (pass.run == &CDatabase::CreateTables && result == kNoCatalog) return result;
    if (result == kWriteFailed) return result;
    if (pass.run == &CDatabase::CreateDomains) qyv_gl.SetProgress(20.0f);
    if (pass.run == &CDatabase::CreateTables) qyv_gl.SetProgress(80.0f);
  }

  qyv_gl.SetStatusText("Finishing recover");
  if (qyv_gl.NotRestoredCount > 0)
    gLog.Printf("%d objects are written in a safe form instead of as stored (see the lines "
                "\"is not restored as stored\")", static_cast<int>(qyv_gl.NotRestoredCount));
  gLog.Log("Recovery complete.");
  static constexpr std::string_view kBatchEnd = ":exit\n";
  // Each batch file is checked whole at its close: a command line lost in it would
  // leave a script out of the rebuild.
  bool written = batchFiles.bat.IsOpen() &&
                 batchFiles.bat.Write(kBatchEnd.data(), kBatchEnd.size()) && batchFiles.bat.Close();
  batchFiles.bat.Close();
  written = batchFiles.sh.IsOpen() &&
            batchFiles.sh.Write(script::kShellEnd.data(), script::kShellEnd.size()) &&
            batchFiles.sh.Close() && written;
  batchFiles.sh.Close();
  if (!written) {
    gLog.Error("CDatabase::CreateScripts: cannot finish the batch files");
    return kWriteFailed;
  }
  return result;
}
