// Stand-alone functions of the engine's own language and of plug-in engines
// (RDB$FUNCTIONS rows without a module, outside packages), and the packages of
// RDB$PACKAGES. The procedure pass writes them into Procedures.sql with the
// procedures: every function first with an empty body (a plug-in engine's function
// whole, as its declaration), the package headers after the procedures' empty bodies,
// then the function and package bodies with the procedure bodies (creation_order.h), so
// that any body may call any routine, whatever the order of the catalog rows.
// Packaged routines are written only inside their package.
#pragma once
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CDatabase;

namespace script {

class CharacterSets;

// Statements of one kind of routine, without terminator: each is written in a SET TERM
// block of its own.
struct RoutineStatements {
  // A body: the routine's raw name, its stored source (for the names it reads) and the
  // statement that gives it.
  struct Body {
    std::string name;
    std::string source;
    std::string statement;
  };
  std::vector<std::string> headers;
  std::vector<Body> bodies;
  int count = 0;  // routines written
};

// What a function's statements are made of. Names as the cursor hands them out;
// `arguments` is "(A INTEGER, B INTEGER = 2)" or empty; `returns` the type text.
struct FunctionText {
  std::string name;
  std::string arguments;
  std::string returns;
  bool deterministic = false;
  std::string sqlSecurity;  // " SQL SECURITY DEFINER" (Firebird 4), or empty
  std::string source;      // checked body, as WritableSource gives it
  std::string engine;      // a plug-in engine's name: an external function
  std::string entryPoint;  // its EXTERNAL NAME, raw
};

// "CREATE FUNCTION <name> <arguments>\nRETURNS <type> [DETERMINISTIC]\nAS\nBEGIN END",
// or for an external function "... EXTERNAL NAME '<entry>' ENGINE <engine>".
std::string FunctionHeaderStatement(const FunctionText& function);
// "ALTER FUNCTION <name> ... AS\n<source>"; empty for an external function and for one
// whose source was not written.
std::string FunctionBodyStatement(const FunctionText& function);

// Reads the functions. A body the source check refuses is left out (the function keeps
// its empty body). kOk or kBreak.
int CollectFunctions(CDatabase& db, const CharacterSets& charsets, RoutineStatements* out);

// "CREATE PACKAGE <name> AS\n<header source>" and "CREATE PACKAGE BODY <name> AS\n<body
// source>" for every package of RDB$PACKAGES whose header the source check accepts (a
// body it refuses is left out). kOk or kBreak.
int CollectPackages(CDatabase& db, RoutineStatements* out);

// The raw names of the functions this header's pass writes and of the packages.
// kOk or kBreak.
int RoutineNames(CDatabase& db, std::set<std::string>* names);

// True when a word or quoted identifier of `source` (outside strings and comments)
// names one of `names`: the catalog does not always record that a view calls a
// function, so its source is read for the call.
bool NamesRoutine(std::string_view source, const std::set<std::string>& names);

}  // namespace script
