// The scripts of a rebuild folder in the order the batch files run them.
#pragma once
#include <string>
#include <vector>

namespace rebuild {

// Script names (narrow code page) from runme.sh, or from runme.bat when there is no
// runme.sh. false with *error when the folder has neither or no database.sql.
bool ScriptOrder(const std::u16string& folder, std::vector<std::string>* scripts, std::string* error);

// The names that one batch file's text runs, in order.
std::vector<std::string> ShellScriptNames(const std::string& text);
std::vector<std::string> BatchScriptNames(const std::string& text);

}  // namespace rebuild
