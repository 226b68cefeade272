// The CREATE TABLE statement of a user table, built from its column descriptions and
// the character sets, collations and array bounds the catalog gives for them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "ods/field_info.h"
#include "script/column_kind.h"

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
