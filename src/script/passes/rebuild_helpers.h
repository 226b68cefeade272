// The external functions that database.sql declares for the rebuild itself (the data
// scripts read blob files through them). They are not the original's: the last script
// before the triggers drops them again, unless the original declared functions of the
// same names, which then keep the declaration database.sql made.
#pragma once
#include <set>
#include <string>
#include <string_view>

class CDatabase;

namespace script {

// HEX2BLOB, BLOB_APPEND_HEX, FILE2BLOB, DATAFILE2BLOB.
bool IsRebuildHelperName(std::string_view cursorName);

// "DROP EXTERNAL FUNCTION <name>;\n" for every helper whose name is not in `kept`
// (names as the cursor hands them out); empty when all are kept.
std::string DropRebuildHelpersText(const std::set<std::string>& kept);

}  // namespace script
