// The comment pass: Comments.sql with a COMMENT ON for every description the catalog
// holds (RDB$DESCRIPTION of the database, tables, views, columns, domains, procedures
// and their parameters, functions and their arguments, indices, roles, packages,
// collations, character sets, exceptions, generators and filters; the routines of a
// package and their parameters are named after it). Comments on triggers go with the
// trigger pass, which creates the triggers last. A mapping's description has no
// statement that sets it.
#pragma once
#include <string>
#include <string_view>

namespace script {

// "COMMENT ON <kind> <name> IS '<text>';\n": `object` is the kind with the quoted
// name ("TABLE \"T\"", "COLUMN \"T\".C", "DATABASE"), `description` the raw text.
std::string CommentStatement(std::string_view object, std::string_view description);

// `statement` (one statement with its terminator) in an EXECUTE BLOCK of its own SET
// TERM block that runs it only when the index `indexName` (a raw catalog name) exists:
// the comment of a partial index, which an engine without partial indices leaves out.
std::string IfIndexExists(const std::string& indexName, const std::string& statement);

}  // namespace script
