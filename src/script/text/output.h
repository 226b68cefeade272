// The helpers every script of the rebuild folder is written through: statement
// writes followed by the query marker, the shared statement buffer, the CONNECT
// line every script opens with, and the batch files that run the scripts in order.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "run/result_codes.h"
#include "script/text/output_file.h"

// The marker written after every statement, so a consumer can split a script into
// single queries; isql reads it as a comment.
inline constexpr std::string_view kQueryMarker = "/*OneQuery*/\n";

// Shared buffer in which statements are formatted or assembled.
inline constexpr size_t kStatementBufferSize = 65536;
extern char StatementBuffer[kStatementBufferSize];

// "CONNECT '<database>' USER 'SYSDBA' PASSWORD '<password>';\n", set once per run;
// the first statement of every script except database.sql.
extern std::string ConnectLine;

// runme.bat and runme.sh: both list the scripts in the order they were created.
struct BatchFiles {
  script::OutputFile bat;
  script::OutputFile sh;
};

// Creates the file `name` inside OutputFolder (see OutputFile::Create); on failure
// *handle is not open, so the first write to it fails with -5.
void CreateOutputFile(const std::u16string& name, script::OutputFile* handle, bool executable = false);

// Writes text, then the marker line (through the file's buffer). 0, or -5 when either
// write fails, now or at an earlier write to the same file.
int WriteStatement(script::OutputFile& handle, std::string_view text);

// printf-formats into StatementBuffer (cut at 65,535 characters), then WriteStatement.
// The number of characters written before the marker, or -5.
int WriteFormattedStatement(script::OutputFile& handle, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The isql option that keeps database and DDL triggers from firing on its connections.
inline constexpr std::string_view kNoDatabaseTriggers = "-nodbtriggers";

// The isql option that keeps isql from greeting a script that connects by itself
// ("Use CONNECT or CREATE DATABASE ...").
inline constexpr std::string_view kQuietIsql = "-q";

// The script the batch files run right after database.sql: a query that calls a
// function of the external-function module, which fails when the engine refuses to
// load it (UdfAccess). The batch files do not list it as a script of the rebuild.
inline constexpr std::string_view kFunctionCheckScript = "CheckFunctions.sql";

// Appends the command line that runs the script `scriptName` (narrow file name in
// OutputFolder) to runme.bat and runme.sh. Unchecked, like every batch write but the last.
void AddBatchLine(BatchFiles& batch, std::string_view scriptName);

// The command lines of database.sql, which stop the batch files when it fails (the
// database was not created: an existing one is never replaced), and of the function
// check, which stops them when the engine refuses the module.
void AddMasterScriptLines(BatchFiles& batch);

// The opening of every script but database.sql: CreateOutputFile, AddBatchLine and
// the CONNECT line. 0, or -5 when the CONNECT line could not be written. `createLater`:
// the file is made when its bytes go out (OutputFile::CreateLater).
int StartScript(BatchFiles& batch, std::string_view scriptName, script::OutputFile* handle,
                bool createLater = false);

// Ends a script: "COMMIT;\n" through WriteStatement, then closes it. 0, or -5 when a
// write or the close failed.
int CommitAndClose(script::OutputFile& handle);
