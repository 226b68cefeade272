// The procedure pass: Procedures.sql with every stored procedure of RDB$PROCEDURES,
// the functions and packages, and what waits for them. Each procedure is first created
// with an empty body and then altered to its stored body, so a body may call any
// procedure, whatever the order of the catalog rows; the bodies, the views that wait for
// routines, the triggers of views and the expressions that call routines follow in the
// order of creation_order.h.
#pragma once
#include <string>
#include <vector>

class CDatabase;

namespace script {

class CatalogRow;
class CharacterSets;

// The type text of one parameter of a procedure or function (the current row of
// RDB$PROCEDURE_PARAMETERS or RDB$FUNCTION_ARGUMENTS; `mechanismColumn` names the
// column that marks TYPE OF): the column whose type it takes (TYPE OF COLUMN), the
// domain it was declared with (TYPE OF when only its type was taken), or else the type
// of its implicit domain with that domain's collation; then NOT NULL and the default
// as stored. Moves the RDB$FIELDS cursor only.
std::string RoutineParameterType(CDatabase& db, const CharacterSets& charsets, CatalogRow& parameter,
                                 const char* mechanismColumn);

// One parameter: its name as the cursor hands it out and its type text (a domain's
// type text, or a domain name), with NOT NULL and other clauses already appended.
struct ProcedureParameter {
  bool present = false;
  std::string name;
  std::string type;
};

// "(<name> <type>, ...)" for the inputs and " returns (...)" for the outputs; each part
// only when it has at least one parameter row. Empty slots give an empty name.
std::string ProcedureParameterText(const std::vector<ProcedureParameter>& inputs,
                                   const std::vector<ProcedureParameter>& outputs);

// The two statements of a procedure, each ended by a line end, `terminator` (the
// terminator of its SET TERM block) and a line end: "CREATE PROCEDURE <name> <parameters> AS\nBEGIN <stub> END" with SUSPEND
// as the stub of a procedure with outputs and EXIT otherwise, and "ALTER PROCEDURE
// <name> <parameters> AS\n<source>".
std::string ProcedureHeaderStatement(const std::string& cursorName, const std::string& parameters,
                                     bool hasOutputs, const std::string& terminator = "^!");
// "CREATE PROCEDURE <name> <parameters>\nEXTERNAL NAME '<entry>' ENGINE <engine>\n<t>\n":
// a procedure of a plug-in engine, which has no body of its own.
std::string ExternalProcedureStatement(const std::string& cursorName, const std::string& parameters,
                                       const std::string& entryPoint, const std::string& engine,
                                       const std::string& terminator = "^!");
std::string ProcedureBodyStatement(const std::string& cursorName, const std::string& parameters,
                                   const std::string& source, const std::string& terminator = "^!");

}  // namespace script
