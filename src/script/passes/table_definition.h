// The CREATE TABLE statement of a user table, built from its column descriptions and
// the character sets, collations and array bounds the catalog gives for them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ods/field_info.h"
#include "script/rows/column_kind.h"

namespace script {

// The type of one column as the definition writes it, e.g. "VARCHAR(10) CHARACTER SET
// WIN1252", "NUMERIC(18,2)", "BLOB SUB_TYPE 1 SEGMENT SIZE 80 CHARACTER SET UTF8",
// "INTEGER[1:10]". Empty for a column of kind kSkip.
std::string ColumnTypeDefinition(const FieldInfo& column, const ColumnExtras& extras);

// True when a default source may be written as it is: every byte is a tab, a line
// break or from 31 to 127. Each other byte is logged ("Incorrect symbol #x").
bool DefaultSourceAccepted(std::string_view source);

// "<command> TABLE \"<name>\" (<column>, <column>, ...);\n". `tableName` and the column
// names are as the cursor hands them out (apostrophes doubled); `extras` runs parallel
// to `columns`. A column with a domain in its extras is declared with the domain, a
// computed one as "<type> COMPUTED BY (NULL)" (left out when it has no type). Sets
// *hasBlobData when a blob or array column was written.
std::string TableDefinition(std::string_view createCommand, std::string_view tableName,
                            const std::vector<FieldInfo>& columns,
                            const std::vector<ColumnExtras>& extras, bool* hasBlobData);

// What kind of table a definition creates (RDB$RELATIONS.RDB$RELATION_TYPE).
enum class TableKind { kPersistent, kExternal, kTemporaryPreserve, kTemporaryDelete };
TableKind TableKindOf(int64_t relationType);
// True for the kinds whose rows the database file does not keep for the rebuild:
// temporary tables hold none once their transaction or connection ended, and the
// rows of an external table live in its file.
bool HoldsNoRows(TableKind kind);

struct TableOptions {
  TableKind kind = TableKind::kPersistent;
  std::string externalFile;  // as the cursor hands it out (apostrophes doubled)
  std::string sqlSecurity;   // " SQL SECURITY INVOKER" (Firebird 4), or empty
};

// TableDefinition for a table of another kind: "CREATE GLOBAL TEMPORARY TABLE ...
// ON COMMIT PRESERVE ROWS", "CREATE TABLE ... EXTERNAL FILE '<file>' (...)".
std::string TableDefinition(std::string_view createCommand, std::string_view tableName,
                            const std::vector<FieldInfo>& columns,
                            const std::vector<ColumnExtras>& extras, const TableOptions& options,
                            bool* hasBlobData);

// True when the definition names something that a script before it creates (a domain,
// a collation other than a character set's default): if that failed, the definition
// fails too.
bool DependsOnEarlierObjects(const std::vector<ColumnExtras>& extras);

// The table's definition once more with nothing a script before it creates: base types
// with their character sets, no domains, collations or defaults, NOT NULL where the
// column has its own. Wrapped in an EXECUTE BLOCK that creates the table only when it
// does not exist yet, so a table whose domain or collation could not be created keeps
// its rows, and a rebuild where it could shows no error. Without terminator: it is
// written in a SET TERM block. Empty when the statement would exceed what the engine
// takes as one string.
std::string FallbackTableDefinition(std::string_view tableName,
                                    const std::vector<FieldInfo>& columns,
                                    const std::vector<ColumnExtras>& extras,
                                    const TableOptions& options);

// The identity clause of a column definition, with its leading blank:
// " GENERATED ALWAYS AS IDENTITY (START WITH 100 INCREMENT BY 5)" (a step of 1 left out).
std::string IdentityClause(const ColumnExtras& extras);

// The statement that makes an identity column continue where its generator stood:
// "ALTER TABLE \"<table>\" ALTER COLUMN <column> RESTART WITH <value + step>;\n".
std::string IdentityRestartStatement(std::string_view tableName, std::string_view columnName,
                                     const ColumnExtras& extras, int64_t generatorValue);

// The same for whichever engine runs the script: an EXECUTE BLOCK that gives Firebird 3,
// which reads RESTART WITH n as the generator's value, n = the value, and later
// versions the statement above. Without terminator: it is written in a SET TERM block.
std::string IdentityRestartBlock(std::string_view tableName, std::string_view columnName,
                                 const ColumnExtras& extras, int64_t generatorValue);

// The statement that gives a computed column its expression once every table exists:
// "ALTER TABLE \"<table>\" ALTER <column> TYPE <type> COMPUTED BY (<expression>);\n", or
// "ALTER TABLE \"<table>\" ADD <column> COMPUTED BY (...);\n" for a column left out of
// the definition. Names as the cursor hands them out. Empty when the expression fails
// the source check (the column then stays computed as NULL).
std::string ComputedColumnStatement(std::string_view tableName, std::string_view columnName,
                                    const ColumnExtras& extras);

// A catalog name with its trailing blanks cut.
std::string_view TrimmedName(const char* name, size_t capacity);

}  // namespace script
