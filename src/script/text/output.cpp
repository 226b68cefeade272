#include "script/text/output.h"

#include <cstdarg>
#include <cstdio>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "run/run_state.h"

char StatementBuffer[kStatementBufferSize];
std::string ConnectLine;

void CreateOutputFile(const std::u16string& name, script::OutputFile* handle) {
  handle->Create(platform::JoinPath(OutputFolder, name));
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

}  // namespace

void AddBatchLine(BatchFiles& batch, std::string_view scriptName) {
  // Every script runs with the database's triggers switched off (database and DDL
  // triggers of the original would otherwise fire during the rest of the rebuild).
  // runme.bat: "%1isql.exe -nodbtriggers -i NAME". A name with blanks or characters
  // that cmd reads (& | ( ) ^ % ...) is put in double quotes, where only % still
  // expands: doubled.
  std::string line = "%1isql.exe " + std::string(kNoDatabaseTriggers) + " -i ";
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
  line = "\"$ISQL\" " + std::string(kNoDatabaseTriggers) + " -i '";
  for (char c : scriptName) {
    if (c == '\'')
      line += "'\\''";
    else
      line += c;
  }
  line += "'\n";
  if (batch.sh.IsOpen()) batch.sh.Write(line.data(), line.size());
}

int StartScript(BatchFiles& batch, std::string_view scriptName, script::OutputFile* handle) {
  CreateOutputFile(platform::FromNarrow(scriptName), handle);
  AddBatchLine(batch, scriptName);
  return WriteStatement(*handle, ConnectLine);
}

int CommitAndClose(script::OutputFile& handle) {
  int result = WriteStatement(handle, "COMMIT;\n");
  if (!handle.Close()) result = kWriteFailed;
  return result;
}
