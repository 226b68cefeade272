/*
 * Turns catalog rows of functions and packages into CREATE and ALTER statement texts, collected in
 * a RoutineStatements for the caller to write. Each routine is split in two: a header that can be
 * created before anything it refers to exists, and a body that follows later. CollectFunctions
 * gathers a FunctionText per row and passes it to the two statement builders, while
 * CollectPackages builds its texts directly. Stored sources go through CheckedSource first, and a
 * refused one comes back empty, which the callers treat as absent. RoutineNames and NamesRoutine
 * serve a separate question: whether a source text mentions one of these routines.
 */
#include "script/passes/functions.h"

#include <map>

#include "catalog/system_columns.h"
#include "log/log.h"
#include "run/run_state.h"
#include "script/passes/creation_order.h"
#include "script/passes/database.h"
#include "script/passes/domains.h"
#include "script/passes/procedures.h"
#include "script/text/source_text.h"
#include "script/passes/sql_security.h"
#include "script/text/sql_text.h"

namespace script {

namespace {

// Arguments a function may have.
constexpr int64_t kMaxFunctionArguments = 255;

// Shared by the header and the body statement, so the ALTER repeats exactly the return type,
// DETERMINISTIC and SQL security that the CREATE gave.
std::string ReturnsClause(const FunctionText& function) {
  return "\nRETURNS " + function.returns + (function.deterministic ? " DETERMINISTIC" : "") +
         function.sqlSecurity;
}

}  // namespace

std::string FunctionHeaderStatement(const FunctionText& function) {
  std::string text = "CREATE FUNCTION " + QuoteCursorIdentifier(function.name) + " " +
                     function.arguments + ReturnsClause(function);
  // A plug-in engine's function is complete with its entry point; any other gets an empty body
  // that a later ALTER FUNCTION replaces.
  if (!function.engine.empty())
    text += "\nEXTERNAL NAME " + StringLiteral(function.entryPoint) + " ENGINE " +
            QuoteCursorIdentifier(function.engine);
  else
    text += "\nAS\nBEGIN END";
  return text;
}

std::string FunctionBodyStatement(const FunctionText& function) {
  // An empty result tells CollectFunctions to add no body, so the function stays as its header
  // made it.
  if (!function.engine.empty() || function.source.empty()) return {};
  return "ALTER FUNCTION " + QuoteCursorIdentifier(function.name) + " " + function.arguments +
         ReturnsClause(function) + "\nAS\n" + function.source;
}

namespace {

// A stored source as it may be written in a statement of its own SET TERM block, or
// empty (logged and counted) when the source check refuses it.
std::string CheckedSource(const std::string& source, const char* what, const std::string& name) {
  // The source is checked against the terminator of the very block built for it, since a
  // terminator inside the text would end the statement early.
  const TermBlock block({source});
  std::string writable;
  if (!WritableSourceText(source, block.Terminator(), what, name, &writable)) return {};
  return writable;
}

}  // namespace

// A catalog without the RDB$LEGACY_FLAG column yields no functions, because the filter below then
// skips every row.
int CollectFunctions(CDatabase& db, const CharacterSets& charsets, RoutineStatements* out) {
  CTable& functions = SystemTable(db, catalog::kRelFunctions);
  CTable& arguments = SystemTable(db, catalog::kRelFunctionArguments);
  CatalogRow function(functions);
  CatalogRow argument(arguments);
  const uint32_t byFunction = ColumnIndex(arguments, "RDB$FUNCTION_NAME");
  for (int r = functions.MoveFirst(true); r >= 0 && !functions.AtEnd(); r = functions.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    FunctionText text;
    text.name = function.Text("RDB$FUNCTION_NAME");
    // External functions of a module are the UDF pass's; packaged ones are written
    // inside their package; the engine's own come with every database.
    if (text.name.empty() || !function.Text("RDB$MODULE_NAME").empty() ||
        function.Number("RDB$LEGACY_FLAG") == 1 || !function.Text("RDB$PACKAGE_NAME").empty() ||
        function.Number("RDB$SYSTEM_FLAG") != 0 || !function.Has("RDB$LEGACY_FLAG"))
      continue;
    text.deterministic = function.Number("RDB$DETERMINISTIC_FLAG") == 1;
    text.sqlSecurity = SqlSecurityClause(function);
    text.engine = function.Text("RDB$ENGINE_NAME");
    text.entryPoint = UndoubleApostrophes(function.Text("RDB$ENTRYPOINT"));
    const int64_t returnPosition = function.Number("RDB$RETURN_ARGUMENT", 0);
    std::map<int64_t, std::string> inputs;
    bool hasReturn = false;
    // The function's arguments through the index of their function's name.
    int s = FindRowWhere(arguments, byFunction, text.name);
    for (; s >= 0; s = FindNextRowWhere(arguments, byFunction, text.name)) {
      // A packaged function may share its name with a stand-alone one, and the search by name
      // alone finds the arguments of both.
      if (!argument.Text("RDB$PACKAGE_NAME").empty()) continue;
      const int64_t position = argument.Number("RDB$ARGUMENT_POSITION", -1);
      // A missing or NULL position reads as -1 and is dropped here.
      if (position < 0 || position > kMaxFunctionArguments) continue;
      const std::string type =
          RoutineParameterType(db, charsets, argument, "RDB$ARGUMENT_MECHANISM");
      // With a return position of 0, the row at 0 gives the RETURNS type and rows 1 and 2 become
      // the inputs.
      if (position == returnPosition) {
        text.returns = type;
        hasReturn = true;
      } else {
        // The map orders inputs by position whatever the row order: rows 2, 1 still give the
        // parameters 1, 2. If a position repeats, the first row met is kept.
        inputs.emplace(position, QuoteCursorIdentifier(argument.Text("RDB$ARGUMENT_NAME")) + " " + type);
      }
    }
    // Leaving before anything is pushed keeps the function out of the headers, the bodies and the
    // count alike.
    if (!hasReturn || text.returns.empty()) {
      gLog.Printf("Function \"%s\" has no readable return type: not written", text.name.c_str());
      continue;
    }
    if (!inputs.empty()) {
      text.arguments = "(";
      // The opening parenthesis alone has size 1, so only the second and later declarations get a
      // comma before them.
      for (const auto& [position, declaration] : inputs)
        text.arguments += (text.arguments.size() > 1 ? ", " : "") + declaration;
      text.arguments += ")";
    }
    if (text.engine.empty())
      text.source = CheckedSource(function.BlobText("RDB$FUNCTION_SOURCE"), "Function", text.name);
    out->headers.push_back(FunctionHeaderStatement(text));
    // The body entry carries the raw name, whereas the statements were built from the cursor's
    // form with doubled apostrophes.
    if (std::string body = FunctionBodyStatement(text); !body.empty())
      out->bodies.push_back({UndoubleApostrophes(text.name), text.source, std::move(body)});
    ++out->count;
  }
  return BreakRaised() ? kBreak : kOk;
}

// Adds to `names` without clearing it; on kBreak the set may be only partly filled.
int RoutineNames(CDatabase& db, std::set<std::string>* names) {
  CTable& functions = SystemTable(db, catalog::kRelFunctions);
  CatalogRow function(functions);
  for (int r = functions.MoveFirst(true); r >= 0 && !functions.AtEnd(); r = functions.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    if (function.Text("RDB$MODULE_NAME").empty() && function.Text("RDB$PACKAGE_NAME").empty() &&
        function.Number("RDB$SYSTEM_FLAG") == 0)
      names->insert(UndoubleApostrophes(function.Text("RDB$FUNCTION_NAME")));
  }
  CTable& packages = SystemTable(db, catalog::kRelPackages);
  CatalogRow package(packages);
  for (int r = packages.MoveFirst(true); r >= 0 && !packages.AtEnd(); r = packages.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    names->insert(UndoubleApostrophes(package.Text("RDB$PACKAGE_NAME")));
  }
  return kOk;
}

bool NamesRoutine(std::string_view source, const std::set<std::string>& names) {
  // Spares the scan of the source when there is nothing to match.
  if (names.empty()) return false;
  for (const std::string& name : SourceNames(source))
    if (names.count(name)) return true;
  return false;
}

int CollectPackages(CDatabase& db, RoutineStatements* out) {
  CTable& packages = SystemTable(db, catalog::kRelPackages);
  CatalogRow package(packages);
  for (int r = packages.MoveFirst(true); r >= 0 && !packages.AtEnd(); r = packages.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    const std::string name = package.Text("RDB$PACKAGE_NAME");
    if (name.empty() || package.Number("RDB$SYSTEM_FLAG") != 0) continue;
    const std::string header = CheckedSource(package.BlobText("RDB$PACKAGE_HEADER_SOURCE"), "Package", name);
    // Without a header the package is dropped whole, its body included, since a package body
    // cannot be created without its package.
    if (header.empty()) continue;
    const std::string security = SqlSecurityClause(package);
    out->headers.push_back("CREATE PACKAGE " + QuoteCursorIdentifier(name) + security + " AS\n" +
                           header);
    // A package without a body (or one the source check refuses) keeps its header.
    const std::string body =
        CheckedSource(package.BlobText("RDB$PACKAGE_BODY_SOURCE"), "Package body", name);
    if (!body.empty())
      out->bodies.push_back({UndoubleApostrophes(name), body,
                             "CREATE PACKAGE BODY " + QuoteCursorIdentifier(name) + " AS\n" + body});
    // Counts packages, not statements: one with header and body adds 1, as does one with a header
    // only.
    ++out->count;
  }
  return BreakRaised() ? kBreak : kOk;
}

}  // namespace script
