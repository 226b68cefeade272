/*
 * Names the external functions used by the rebuild and writes DropHelpers.sql to remove them.
 * DropRebuildHelpers scans the catalog's functions for the same names, and DropRebuildHelpersText
 * writes a DROP for each helper not found there.
 */
#include "script/passes/rebuild_helpers.h"

#include "catalog/system_columns.h"
#include "run/run_state.h"
#include "script/passes/database.h"
#include "script/passes/domains.h"

namespace script {

namespace {

constexpr std::string_view kHelpers[] = {"HEX2BLOB", "BLOB_APPEND_HEX", "FILE2BLOB",
                                         "DATAFILE2BLOB"};

}  // namespace

bool IsRebuildHelperName(std::string_view cursorName) {
  for (std::string_view helper : kHelpers)
    if (cursorName == helper) return true;
  return false;
}

std::string DropRebuildHelpersText(const std::set<std::string>& kept) {
  std::string text;
  for (std::string_view helper : kHelpers)
    if (kept.count(std::string(helper)) == 0)
      text += "DROP EXTERNAL FUNCTION " + std::string(helper) + ";\n";
  return text;
}

}  // namespace script

// If the catalog has its own FILE2BLOB, the other three are dropped. A packaged function does not
// count, because its name lives inside the package and cannot clash with a standalone one.
int CDatabase::DropRebuildHelpers() {
  std::set<std::string> kept;
  CTable& functions = script::SystemTable(*this, catalog::kRelFunctions);
  script::CatalogRow function(functions);
  for (int r = functions.MoveFirst(true); r >= 0 && !functions.AtEnd();
       r = functions.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    const std::string name = function.Text("RDB$FUNCTION_NAME");
    if (script::IsRebuildHelperName(name) && function.Text("RDB$PACKAGE_NAME").empty())
      kept.insert(name);
  }
  const std::string text = script::DropRebuildHelpersText(kept);
  // With all four kept there is nothing to drop, so no script is opened.
  if (text.empty()) return kOk;
  script::PassScript out(*this, "DropHelpers.sql");
  if (out.Write(text) != kOk) return kWriteFailed;
  return CommitAndClose(out.File()) == kOk ? kOk : kWriteFailed;
}
