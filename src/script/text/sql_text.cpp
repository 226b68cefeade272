/*
 * Turns raw names and texts into SQL tokens. A name stays bare only if it has the plain upper-case
 * form and is not reserved; otherwise QuoteIdentifier hands it to DoubleQuoted. Names from the
 * table cursor take the same path after UndoubleApostrophes has restored their raw form. Text
 * values go through AppendStringLiteral, which doubles apostrophes again for SQL. DoubleQuoted
 * depends on ScriptsInDialect1, so that flag must be set before names are written.
 */
#include "script/text/sql_text.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace script {

namespace {

// Words the engine's parser reserves (Firebird 3, with the additions of later
// versions: quoting a name that needs no quotes never changes what it means).
// Sorted, for binary search.
constexpr std::string_view kReservedWords[] = {
    "ADD",
    "ADMIN",
    "ALL",
    "ALTER",
    "AND",
    "ANY",
    "AS",
    "AT",
    "AVG",
    "BEGIN",
    "BETWEEN",
    "BIGINT",
    "BINARY",
    "BIT_LENGTH",
    "BLOB",
    "BOOLEAN",
    "BOTH",
    "BY",
    "CASE",
    "CAST",
    "CHAR",
    "CHARACTER",
    "CHARACTER_LENGTH",
    "CHAR_LENGTH",
    "CHECK",
    "CLOSE",
    "COLLATE",
    "COLUMN",
    "COMMENT",
    "COMMIT",
    "CONNECT",
    "CONSTRAINT",
    "CORR",
    "COUNT",
    "COVAR_POP",
    "COVAR_SAMP",
    "CREATE",
    "CROSS",
    "CURRENT",
    "CURRENT_CONNECTION",
    "CURRENT_DATE",
    "CURRENT_ROLE",
    "CURRENT_TIME",
    "CURRENT_TIMESTAMP",
    "CURRENT_TRANSACTION",
    "CURRENT_USER",
    "CURSOR",
    "DATE",
    "DAY",
    "DEC",
    "DECFLOAT",
    "DECIMAL",
    "DECLARE",
    "DEFAULT",
    "DELETE",
    "DELETING",
    "DETERMINISTIC",
    "DISCONNECT",
    "DISTINCT",
    "DOUBLE",
    "DROP",
    "ELSE",
    "END",
    "ESCAPE",
    "EXECUTE",
    "EXISTS",
    "EXTERNAL",
    "EXTRACT",
    "FALSE",
    "FETCH",
    "FILTER",
    "FLOAT",
    "FOR",
    "FOREIGN",
    "FROM",
    "FULL",
    "FUNCTION",
    "GDSCODE",
    "GLOBAL",
    "GRANT",
    "GROUP",
    "HAVING",
    "HOUR",
    "IN",
    "INDEX",
    "INNER",
    "INSENSITIVE",
    "INSERT",
    "INSERTING",
    "INT",
    "INT128",
    "INTEGER",
    "INTO",
    "IS",
    "JOIN",
    "LATERAL",
    "LEADING",
    "LEFT",
    "LIKE",
    "LOCAL",
    "LOCALTIME",
    "LOCALTIMESTAMP",
    "LONG",
    "LOWER",
    "MAX",
    "MAXIMUM_SEGMENT",
    "MERGE",
    "MIN",
    "MINUTE",
    "MONTH",
    "NATIONAL",
    "NATURAL",
    "NCHAR",
    "NO",
    "NOT",
    "NULL",
    "NUMERIC",
    "OCTET_LENGTH",
    "OF",
    "OFFSET",
    "ON",
    "ONLY",
    "OPEN",
    "OR",
    "ORDER",
    "OUTER",
    "OVER",
    "PARAMETER",
    "PLAN",
    "POSITION",
    "POST_EVENT",
    "PRECISION",
    "PRIMARY",
    "PROCEDURE",
    "PUBLICATION",
    "RDB$DB_KEY",
    "RDB$ERROR",
    "RDB$GET_CONTEXT",
    "RDB$GET_TRANSACTION_CN",
    "RDB$RECORD_VERSION",
    "RDB$ROLE_IN_USE",
    "RDB$SET_CONTEXT",
    "RDB$SYSTEM_PRIVILEGE",
    "REAL",
    "RECORD_VERSION",
    "RECREATE",
    "RECURSIVE",
    "REFERENCES",
    "REGR_AVGX",
    "REGR_AVGY",
    "REGR_COUNT",
    "REGR_INTERCEPT",
    "REGR_R2",
    "REGR_SLOPE",
    "REGR_SXX",
    "REGR_SXY",
    "REGR_SYY",
    "RELEASE",
    "RESETTING",
    "RETURN",
    "RETURNING_VALUES",
    "RETURNS",
    "REVOKE",
    "RIGHT",
    "ROLLBACK",
    "ROW",
    "ROWS",
    "ROW_COUNT",
    "SAVEPOINT",
    "SCROLL",
    "SECOND",
    "SELECT",
    "SENSITIVE",
    "SET",
    "SIMILAR",
    "SMALLINT",
    "SOME",
    "SQLCODE",
    "SQLSTATE",
    "START",
    "STDDEV_POP",
    "STDDEV_SAMP",
    "SUM",
    "TABLE",
    "THEN",
    "TIME",
    "TIMESTAMP",
    "TIMEZONE_HOUR",
    "TIMEZONE_MINUTE",
    "TO",
    "TRAILING",
    "TRIGGER",
    "TRIM",
    "TRUE",
    "UNBOUNDED",
    "UNION",
    "UNIQUE",
    "UNKNOWN",
    "UPDATE",
    "UPDATING",
    "UPPER",
    "USER",
    "USING",
    "VALUE",
    "VALUES",
    "VARBINARY",
    "VARCHAR",
    "VARIABLE",
    "VARYING",
    "VAR_POP",
    "VAR_SAMP",
    "VIEW",
    "WHEN",
    "WHERE",
    "WHILE",
    "WINDOW",
    "WITH",
    "WITHOUT",
    "YEAR",
    // Words of older servers and dialect 1 that the engine still refuses bare.
    "ACTIVE",
    "CSTRING",
    "GENERATOR",
    "KEY",
    "TRANSACTION",
    "WORK",
    "ZONE",
};

// Plain ASCII ranges, whatever the locale: a byte of 0x80 or above is never a letter here, so a
// name with accented letters ends up quoted.
bool IsUpper(unsigned char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// Keeps the first apostrophe of a pair and skips the second, from left to right: O''X becomes O'X,
// four in a row become two, and a lone one stays. Use it once per name, since a second pass would
// also merge apostrophes that belong to the name.
std::string UndoubleApostrophes(std::string_view cursorText) {
  std::string out;
  out.reserve(cursorText.size());
  for (size_t i = 0; i < cursorText.size(); ++i) {
    out += cursorText[i];
    if (cursorText[i] == '\'' && i + 1 < cursorText.size() && cursorText[i + 1] == '\'') ++i;
  }
  return out;
}

bool IsReservedWord(std::string_view word) {
  // The table's last group starts again at ACTIVE after YEAR, so the table as a whole is not in
  // order and binary_search would miss words. The copy is sorted once, on the first call, so a new
  // word may be added anywhere.
  static const auto sorted = [] {
    std::array<std::string_view, std::size(kReservedWords)> words;
    std::copy(std::begin(kReservedWords), std::end(kReservedWords), words.begin());
    std::sort(words.begin(), words.end());
    return words;
  }();
  // The comparison is byte for byte: ORDER is found, order is not, so the word must come in upper
  // case.
  return std::binary_search(sorted.begin(), sorted.end(), word);
}

// The first character must be a letter, so 2ND and _TMP are refused although their characters are
// allowed further on. Lower case is refused because the engine folds bare names to upper case:
// Order written bare would mean ORDER. ORDER itself has the right form but fails as a reserved
// word, while ORDER_2 passes.
bool IsBareIdentifier(std::string_view name) {
  if (name.empty() || !IsUpper(static_cast<unsigned char>(name[0]))) return false;
  for (unsigned char c : name) {
    if (!IsUpper(c) && !IsDigit(c) && c != '_' && c != '$') return false;
  }
  return !IsReservedWord(name);
}

// Read at each DoubleQuoted call, so a change affects only names written afterwards; text already
// built keeps its quoting.
bool ScriptsInDialect1 = false;
bool DialectOneAfterRebuild = false;

// The dialect 1 test looks at the characters only, not at the reserved words: ORDER comes back
// bare while the flag is set and in double quotes while it is clear.
std::string DoubleQuoted(std::string_view name) {
  // In dialect 1 a text in double quotes is a string: names are written bare, as
  // dialect 1 made them (upper case letters, digits, _ and $).
  if (ScriptsInDialect1 && !name.empty() && IsUpper(static_cast<unsigned char>(name[0])) &&
      std::all_of(name.begin(), name.end(), [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return IsUpper(u) || IsDigit(u) || u == '_' || u == '$';
      }))
    return std::string(name);
  std::string out;
  // The two extra bytes are the enclosing quotes; each inner quote adds one more and may make the
  // string grow.
  out.reserve(name.size() + 2);
  out += '"';
  for (char c : name) {
    // A double quote inside the name would end it early, so it is written twice: A"B becomes
    // "A""B".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// CUSTOMER stays bare, while Customer, MY TABLE and the reserved DATE go on to DoubleQuoted.
std::string QuoteIdentifier(std::string_view name) {
  if (IsBareIdentifier(name)) return std::string(name);
  return DoubleQuoted(name);
}

// The doubling must go before quoting: between double quotes an apostrophe is an ordinary
// character, so O''X left as it is would name a different object than O'X.
std::string QuoteCursorIdentifier(std::string_view cursorName) {
  return QuoteIdentifier(UndoubleApostrophes(cursorName));
}

// Skips the bare test, so CUSTOMER also gets its quotes, except where DoubleQuoted leaves it bare
// for dialect 1.
std::string DoubleQuotedCursorName(std::string_view cursorName) {
  return DoubleQuoted(UndoubleApostrophes(cursorName));
}

// Adds to what `out` already holds. The text must be raw: one whose apostrophes are already
// doubled would have them doubled again, and O''X would be stored with two.
void AppendStringLiteral(std::string& out, std::string_view text) {
  out += '\'';
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
}

std::string StringLiteral(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  AppendStringLiteral(out, text);
  return out;
}

}  // namespace script
