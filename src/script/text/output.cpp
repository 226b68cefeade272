#include "script/text/output.h"

#include <cstdarg>
#include <cstdio>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "run/run_state.h"

char StatementBuffer[kStatementBufferSize];
std::string ConnectLine;

void CreateOutputFile(const std::u16string& name, script::OutputFile* handle, bool executable) {
  handle->Create(platform::JoinPath(OutputFolder, name), executable);
}

int WriteStatement(script::OutputFile& handle, std::string_view text) {
  if (!handle.IsOpen() || !handle.Write(text.data(), text.size())) return kWriteFailed;
  if (!handle.Write(kQueryMarker.data(), kQueryMarker.size())) return kWriteFailed;
  return kOk;
}

int WriteFormattedStatement(script::OutputFile& handle, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(StatementBuffer, kStatementBufferSize, format, args);
  va_end(args);
  if (n < 0) {
    StatementBuffer[0] = '\0';
    n = 0;
  }
  // A longer statement is cut at what the buffer holds.
  if (static_cast<size_t>(n) >= kStatementBufferSize) n = kStatementBufferSize - 1;
  if (WriteStatement(handle, std::string_view(StatementBuffer, static_cast<size_t>(n))) != 0)
    return kWriteFailed;
  return n;
}

namespace {

// True when a name can stand bare on a command line of cmd and of a POSIX shell.
bool IsPlainScriptName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '_' || c == '.' || c == '-' || c == '$';
    if (!plain) return false;
  }
  return true;
}

// The isql switches of a script's command line: quiet, the database's triggers off, and
// `extra` (such as "-b ", which stops the script at its first error).
std::string IsqlSwitches(std::string_view extra) {
  return std::string(kQuietIsql) + " " + std::string(extra) + std::string(kNoDatabaseTriggers);
}

void AddBatchLine(BatchFiles& batch, std::string_view scriptName, std::string_view extra) {
  // Every script runs with the database's triggers switched off (database and DDL
  // triggers of the original would otherwise fire during the rest of the rebuild).
  // runme.bat: "%1isql.exe -q -nodbtriggers -i NAME". A name with blanks or characters
  // that cmd reads (& | ( ) ^ % ...) is put in double quotes, where only % still
  // expands: doubled.
  std::string line = "%1isql.exe " + IsqlSwitches(extra) + " -i ";
  if (IsPlainScriptName(scriptName)) {
    line.append(scriptName);
  } else {
    line += '"';
    for (char c : scriptName) {
      if (c == '%') line += '%';
      line += c;
    }
    line += '"';
  }
  line += '\n';
  if (batch.bat.IsOpen()) batch.bat.Write(line.data(), line.size());

  // runme.sh: the name in single quotes, each inner quote written as '\''.
  line = "\"$ISQL\" " + IsqlSwitches(extra) + " -i '";
  for (char c : scriptName) {
    if (c == '\'')
      line += "'\\''";
    else
      line += c;
  }
  line += "'\n";
  if (batch.sh.IsOpen()) batch.sh.Write(line.data(), line.size());
}

void Append(script::OutputFile& file, std::string_view text) {
  if (file.IsOpen()) file.Write(text.data(), text.size());
}

}  // namespace

void AddBatchLine(BatchFiles& batch, std::string_view scriptName) { AddBatchLine(batch, scriptName, ""); }

void AddMasterScriptLines(BatchFiles& batch) {
  AddBatchLine(batch, "database.sql", "-b ");
  const std::string check(kFunctionCheckScript);
  Append(batch.sh,
         "[ $? -eq 0 ] || {\n"
         "\techo \"runme.sh: database.sql failed (above): the database was not created; an existing database "
         "is never replaced, remove it first\" >&2\n"
         "\texit 1\n"
         "}\n"
         "if ! \"$ISQL\" " + IsqlSwitches("-b ") + " <" + check + " >/dev/null 2>&1; then\n"
         "\techo \"runme.sh: the engine does not load the external-function module qyv_udf.dll (UdfAccess in "
         "its firebird.conf), so the rows with blobs would be lost: rebuild with qyv-rebuild, which needs no "
         "module\" >&2\n"
         "\texit 1\n"
         "fi\n");
  Append(batch.bat,
         "@if errorlevel 1 (\n"
         "\t@echo runme.bat: database.sql failed, see above: the database was not created. An existing "
         "database is never replaced: remove it first.\n"
         "\t@exit /b 1\n"
         ")\n"
         "@%1isql.exe " + IsqlSwitches("-b ") + " <" + check + " >nul 2>&1\n"
         "@if errorlevel 1 (\n"
         "\t@echo runme.bat: the engine does not load the external-function module qyv_udf.dll, see UdfAccess "
         "in its firebird.conf, so the rows with blobs would be lost: rebuild with qyv-rebuild.exe, which needs "
         "no module.\n"
         "\t@exit /b 1\n"
         ")\n");
}

int StartScript(BatchFiles& batch, std::string_view scriptName, script::OutputFile* handle, bool createLater) {
  if (createLater) {
    handle->CreateLater(platform::JoinPath(OutputFolder, platform::FromNarrow(scriptName)));
  } else {
    CreateOutputFile(platform::FromNarrow(scriptName), handle);
  }
  AddBatchLine(batch, scriptName);
  return WriteStatement(*handle, ConnectLine);
}

int CommitAndClose(script::OutputFile& handle) {
  int result = WriteStatement(handle, "COMMIT;\n");
  if (!handle.Close()) result = kWriteFailed;
  return result;
}
