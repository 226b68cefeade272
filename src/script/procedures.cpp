/*
 * Builds the statements that make a procedure in two steps: a CREATE with a stub body, then an
 * ALTER that repeats the parameters and brings the stored source. Both end in "^!", since the
 * bodies hold semicolons of their own.
 */
#include "script/procedures.h"

#include "script/sql_text.h"

namespace script {

namespace {

// Writes the closing parenthesis but not the opening one, which the caller adds. Slots that are
// not present are written too.
std::string ParameterList(const std::vector<ProcedureParameter>& slots) {
  std::string text;
  for (size_t i = 0; i < slots.size(); ++i) {
    const std::string name = slots[i].name.empty() ? "" : QuoteCursorIdentifier(slots[i].name);
    text += name + " " + slots[i].type + (i + 1 < slots.size() ? ", " : ")");
  }
  return text;
}

// The vector may hold slots of which none is present; its parentheses are then left out
// altogether.
bool AnyPresent(const std::vector<ProcedureParameter>& slots) {
  for (const ProcedureParameter& slot : slots)
    if (slot.present) return true;
  return false;
}

}  // namespace

std::string ProcedureParameterText(const std::vector<ProcedureParameter>& inputs,
                                   const std::vector<ProcedureParameter>& outputs) {
  std::string text;
  if (AnyPresent(inputs)) text += "(" + ParameterList(inputs);
  if (AnyPresent(outputs)) text += " returns (" + ParameterList(outputs);
  return text;
}

std::string ProcedureHeaderStatement(const std::string& cursorName, const std::string& parameters,
                                     bool hasOutputs) {
  // The stub depends on the outputs: SUSPEND makes a procedure that can be selected from, EXIT one
  // that just returns.
  return "CREATE PROCEDURE " + QuoteCursorIdentifier(cursorName) + " " + parameters +
         " AS\nBEGIN " + (hasOutputs ? "SUSPEND;" : "EXIT;") + " END\n^!\n";
}

std::string ProcedureBodyStatement(const std::string& cursorName, const std::string& parameters,
                                   const std::string& source) {
  return "ALTER PROCEDURE " + QuoteCursorIdentifier(cursorName) + " " + parameters + " AS\n" +
         source + "\n^!\n";
}

}  // namespace script
