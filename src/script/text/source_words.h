// Stored sources of databases made by an older engine may use as a name a word that a
// later engine reserves (OFFSET, a column of many Firebird 2 applications, is a
// reserved word from Firebird 3 on). Written as stored, such a view, procedure or
// trigger fails to compile on the newer engine; in double quotes the word means the
// same name to every engine, since a bare name stands for its upper-case form.
#pragma once
#include <string>
#include <string_view>

#include "ods/ods_version.h"

namespace script {

// `source` with every bare word (outside strings, quoted names and comments) that the
// engines after `version` reserve, and that no engine of `version`'s time used as a
// keyword, written as its upper-case form in double quotes (the scripts run in dialect
// 3, where double quotes make a name).
std::string QuoteLaterReservedWords(std::string_view source, const ods::OdsVersion& version);

// The same, and for a database of SQL dialect 1 every text in double quotes (a string
// there) written as a string literal: the source as a dialect 3 script must hold it.
std::string DialectThreeSource(std::string_view source, const ods::OdsVersion& version, bool dialect1);

}  // namespace script
