// The SQL dialect the scripts are written in. A dialect 1 database is rebuilt in
// dialect 1 (every script sets it, names stand bare, stored sources as they were made,
// scaled doubles declared NUMERIC again) when dialect 1 can make every object again:
// it has no quoted names, so a name that needs quotes (a word the engine now reserves,
// lower case letters, other characters) or a stored source that uses such a word keeps
// the whole rebuild in dialect 3, and the log says why.
#pragma once
#include <string>

class CDatabase;

namespace script {

// True when every user name and stored source of the catalog can be written in
// dialect 1; otherwise false with *reason naming the first object that cannot.
bool FitsDialect1(CDatabase& db, std::string* reason);

}  // namespace script
