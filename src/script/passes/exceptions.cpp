// The exception pass: Exceptions.sql with one CREATE EXCEPTION per row of
// RDB$EXCEPTIONS.
#include "catalog/system_columns.h"
#include "run/run_state.h"
#include "script/passes/database.h"
#include "script/passes/domains.h"
#include "script/text/sql_text.h"

int CDatabase::CreateExceptions() {
  qyv_gl.SetStatusText("Creating Exceptions");
  // Messages are of character set NONE: their bytes go through as they are.
  script::PassScript out(*this, "Exceptions.sql", false);
  CTable& exceptions = script::SystemTable(*this, catalog::kRelExceptions);
  script::CatalogRow exception(exceptions);
  for (int r = exceptions.MoveFirst(true); r >= 0 && !exceptions.AtEnd();
       r = exceptions.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    // The message arrives with its apostrophes doubled, ready for the literal.
    const std::string statement =
        "CREATE EXCEPTION " + script::QuoteCursorIdentifier(exception.Text("RDB$EXCEPTION_NAME")) +
        " '" + exception.Text("RDB$MESSAGE") + "';\n\n";
    if (out.Write(statement) != kOk) return kWriteFailed;
    ++qyv_gl.ExceptionCount;
  }
  return BreakRaised() ? kBreak : kOk;
}
