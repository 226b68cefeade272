/*
 * Writes the SQL that recreates a table from its column descriptions and the catalog details in a
 * parallel vector, so both vectors must have the same length and order. The work is split in two:
 * the table definition gives computed columns a NULL placeholder or leaves them out, and a later
 * ALTER TABLE supplies the expression once the tables it may read exist. An empty type text is the
 * signal, passed up from the type functions, that a column can't be declared. A reduced definition
 * serves as a fallback that creates the table only when it is absent.
 */
#include "script/table_definition.h"

#include <cstring>

#include "log/log.h"
#include "script/source_text.h"
#include "script/sql_text.h"

namespace script {

namespace {

// "<table>.<column>" for the log.
std::string ColumnLabel(std::string_view tableName, const FieldInfo& column) {
  return std::string(tableName) + "." + std::string(TrimmedName(column.name, sizeof column.name));
}

// A stored character count wins. Without one the byte length is divided by the width of a
// character: 40 bytes at 4 bytes each give 10. A width of 0 or 1 leaves the byte length as it is,
// which also avoids a division by zero.
int CharacterLength(const FieldInfo& column, const ColumnExtras& extras) {
  if (column.charLength > 0) return column.charLength;
  if (extras.bytesPerCharacter > 1) return column.length / extras.bytesPerCharacter;
  return column.length;
}

// Precision of an exact numeric: the stored one, or the most its storage holds when
// none is stored, never less than the scale.
int NumericPrecision(const FieldInfo& column) {
  // Scales are stored as negative numbers, hence the sign change below. A kRdbLong column with
  // precision 0 and scale -2 gives 9, written as NUMERIC(9,2); a kRdbShort one with scale -6
  // starts at 4 and is raised to 6.
  int precision = column.precision;
  if (precision <= 0 || precision > 18)
    precision = column.rdbType == kRdbShort ? 4 : column.rdbType == kRdbLong ? 9 : 18;
  const int scale = column.scale < 0 ? -column.scale : column.scale;
  return precision < scale ? scale : precision;
}

void AppendCharset(std::string& out, const ColumnExtras& extras) {
  if (!extras.charset.empty()) out += " CHARACTER SET " + QuoteCursorIdentifier(extras.charset);
}

// The type of the column's values, without array bounds.
std::string ScalarType(const FieldInfo& column, ColumnKind kind, const ColumnExtras& extras,
                       bool* charset) {
  *charset = false;
  // *charset tells the caller whether a CHARACTER SET clause may follow. It is not added here
  // because array bounds must come between the type and that clause.
  switch (kind) {
    case ColumnKind::kChar:
    case ColumnKind::kVarchar:
      *charset = true;
      return std::string(kind == ColumnKind::kChar ? "CHAR(" : "VARCHAR(") +
             std::to_string(CharacterLength(column, extras)) + ")";
    case ColumnKind::kSmallint: return "SMALLINT";
    case ColumnKind::kInteger: return "INTEGER";
    case ColumnKind::kBigint: return "BIGINT";
    case ColumnKind::kScaled:
      return std::string(column.subType == 2 ? "DECIMAL(" : "NUMERIC(") +
             std::to_string(NumericPrecision(column)) + "," +
             std::to_string(column.scale < 0 ? -column.scale : column.scale) + ")";
    case ColumnKind::kFloat: return "FLOAT";
    case ColumnKind::kDouble: return "DOUBLE PRECISION";
    case ColumnKind::kDate: return "DATE";
    case ColumnKind::kTime: return "TIME";
    case ColumnKind::kTimestamp: return "TIMESTAMP";
    case ColumnKind::kBoolean: return "BOOLEAN";
    // Only sub-type 1, text, has a character set.
    case ColumnKind::kBlob:
      *charset = column.subType == 1;
      // The cast reads the sub-type as a signed 16-bit number, so 0xFFFF comes out as -1;
      // user-defined blob sub-types are negative.
      return "BLOB SUB_TYPE " + std::to_string(static_cast<int16_t>(column.subType)) +
             " SEGMENT SIZE " + std::to_string(static_cast<int16_t>(column.length));
    // Kinds without a scalar spelling give an empty text, which callers take as "leave the column
    // out".
    default: return std::string();
  }
}

// True when the text is one parenthesised expression: its first character opens the
// pair that its last character closes (parentheses inside quotes do not count).
bool EnclosedInParentheses(std::string_view text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
  int depth = 0;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;  // a doubled quote closes and reopens
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // The first return to depth 0 decides. In "(a) + (b)" that happens at index 2 of 9
      // characters, so the outer parentheses are not one pair and the answer is false.
      if (--depth == 0) return i + 1 == text.size();
    }
  }
  // Reached when the depth never returns to 0, for example because a quote stays open to the end.
  return false;
}

}  // namespace

std::string_view TrimmedName(const char* name, size_t capacity) {
  // The name may fill its array without a terminating null, so the search stops at the capacity.
  // The result points into the caller's buffer and must not outlive it.
  size_t n = strnlen(name, capacity);
  while (n > 0 && name[n - 1] == ' ') --n;
  return std::string_view(name, n);
}

std::string ColumnTypeDefinition(const FieldInfo& column, const ColumnExtras& extras) {
  const ColumnKind kind = KindOfColumn(column);
  if (kind == ColumnKind::kSkip) return std::string();
  bool charset = false;
  std::string text;
  if (kind == ColumnKind::kArray) {
    // The kind of the elements is found by asking again about a copy that is not marked as an
    // array; the other fields describe the element type.
    FieldInfo element = column;
    element.isArray = 0;
    const ColumnKind elementKind = KindOfColumn(element);
    // An array of blobs cannot be declared; such a column keeps its data as a blob.
    text = elementKind == ColumnKind::kSkip || elementKind == ColumnKind::kBlob
               ? std::string()
               : ScalarType(element, elementKind, extras, &charset);
    if (text.empty()) return std::string();
    // Without known bounds the column is still declared as an array, of one element: "INTEGER[1]".
    text += extras.bounds.empty() ? "[1]" : extras.bounds;
  } else {
    text = ScalarType(column, kind, extras, &charset);
  }
  if (charset) AppendCharset(text, extras);
  return text;
}

bool DefaultSourceAccepted(std::string_view source) {
  bool accepted = true;
  for (char c : source) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte == 9 || byte == 10 || byte == 13 || (byte >= 31 && byte <= 127)) continue;
    // The scan goes on after a bad byte so that each one is logged. The cast makes the logged
    // number signed: byte 0xE9 is passed as -23.
    gLog.ErrorNumber("Incorrect symbol #x", static_cast<signed char>(byte));
    accepted = false;
  }
  return accepted;
}

// Relation types not listed here, including those of ordinary tables, count as persistent.
TableKind TableKindOf(int64_t relationType) {
  switch (relationType) {
    case 2: return TableKind::kExternal;
    case 4: return TableKind::kTemporaryPreserve;
    case 5: return TableKind::kTemporaryDelete;
    default: return TableKind::kPersistent;
  }
}

// True for external tables as well as for both temporary kinds.
bool HoldsNoRows(TableKind kind) { return kind != TableKind::kPersistent; }

std::string TableDefinition(std::string_view createCommand, std::string_view tableName,
                            const std::vector<FieldInfo>& columns,
                            const std::vector<ColumnExtras>& extras, bool* hasBlobData) {
  return TableDefinition(createCommand, tableName, columns, extras, TableOptions{}, hasBlobData);
}

// Computed columns are passed over because their definition uses neither a domain nor a collation,
// so they add no dependency.
bool DependsOnEarlierObjects(const std::vector<ColumnExtras>& extras) {
  for (const ColumnExtras& extra : extras)
    if (!extra.computed && (!extra.domain.empty() || !extra.collation.empty())) return true;
  return false;
}

namespace {

// The opening of a definition up to its column list.
std::string TableOpening(std::string_view createCommand, std::string_view tableName,
                         const TableOptions& options) {
  std::string sql(createCommand);
  const bool temporary = options.kind == TableKind::kTemporaryPreserve ||
                         options.kind == TableKind::kTemporaryDelete;
  sql += temporary ? " GLOBAL TEMPORARY TABLE " : " TABLE ";
  sql += DoubleQuotedCursorName(tableName);
  if (options.kind == TableKind::kExternal)
    sql += " EXTERNAL FILE " + StringLiteral(UndoubleApostrophes(options.externalFile));
  return sql + " (";
}

// No semicolon is added here, since the fallback puts this text inside a string for EXECUTE
// STATEMENT; TableDefinition appends its own.
std::string TableClosing(const TableOptions& options) {
  switch (options.kind) {
    case TableKind::kTemporaryPreserve: return ")\nON COMMIT PRESERVE ROWS";
    case TableKind::kTemporaryDelete: return ")\nON COMMIT DELETE ROWS";
    default: return ")";
  }
}

}  // namespace

// Domains, collations and default values are dropped, as these can make the full definition fail;
// types, identity clauses and NOT NULL stay. A domain column is declared with its underlying type.
// `extras` must hold an entry for each column.
std::string FallbackTableDefinition(std::string_view tableName,
                                    const std::vector<FieldInfo>& columns,
                                    const std::vector<ColumnExtras>& extras,
                                    const TableOptions& options) {
  // The longest string the engine takes as one statement text, with room to spare.
  constexpr size_t kLongestStatement = 30000;
  std::string sql = TableOpening("CREATE", tableName, options);
  bool first = true;
  for (size_t i = 0; i < columns.size(); ++i) {
    const FieldInfo& column = columns[i];
    ColumnExtras plain = extras[i];
    plain.domain.clear();
    plain.collation.clear();
    std::string type = plain.computed ? plain.computedType : ColumnTypeDefinition(column, plain);
    if (type.empty()) continue;
    if (plain.computed) type += " COMPUTED BY (NULL)";
    if (!first) sql += ", ";
    first = false;
    sql += QuoteCursorIdentifier(TrimmedName(column.name, sizeof column.name)) + " " + type;
    if (plain.computed) continue;
    sql += plain.identity;
    if (column.notNull) sql += " NOT NULL";
  }
  sql += TableClosing(options);
  // A PSQL block can't contain CREATE TABLE directly, so the definition is passed as a string to
  // EXECUTE STATEMENT. The catalog is queried when the script runs, so the block does nothing if
  // the table already exists.
  std::string block = "EXECUTE BLOCK AS\nBEGIN\n  IF (NOT EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE "
                      "RDB$RELATION_NAME = " +
                      StringLiteral(UndoubleApostrophes(tableName)) + ")) THEN\n    EXECUTE STATEMENT " +
                      StringLiteral(sql) + ";\nEND";
  // The limit is applied to the finished block, because quoting the definition as a literal can
  // lengthen it. An empty result means there is no fallback for this table, and the caller must
  // expect that.
  return block.size() > kLongestStatement ? std::string() : block;
}

std::string TableDefinition(std::string_view createCommand, std::string_view tableName,
                            const std::vector<FieldInfo>& columns,
                            const std::vector<ColumnExtras>& extras, const TableOptions& options,
                            bool* hasBlobData) {
  std::string sql = TableOpening(createCommand, tableName, options);
  // Skipped columns write nothing, so the separator depends on whether a column has been written,
  // not on the index.
  bool first = true;
  for (size_t i = 0; i < columns.size(); ++i) {
    const FieldInfo& column = columns[i];
    const ColumnExtras& extra = extras[i];
    std::string type;
    if (extra.computed) {
      // Its expression may read later columns and other tables: it is given once
      // every table exists (ComputedColumnStatement). A column whose type cannot be
      // written is added whole then.
      if (extra.computedType.empty()) continue;
      type = extra.computedType + " COMPUTED BY (NULL)";
    } else {
      // A column without a type the rebuild can hold is left out, domain or not.
      type = ColumnTypeDefinition(column, extra);
      if (type.empty()) continue;
      // The domain replaces the type only after the type proved writable. The identity clause
      // follows either form.
      if (!extra.domain.empty()) type = QuoteCursorIdentifier(extra.domain);
      type += extra.identity;
    }
    if (!first) sql += ", ";
    first = false;
    sql += QuoteCursorIdentifier(TrimmedName(column.name, sizeof column.name));
    sql += ' ';
    sql += type;
    // The clauses below apply to stored columns only; a computed column ends with its placeholder.
    if (extra.computed) continue;
    // The flag is only ever raised, so the caller must set it to false before the call. It must be
    // a valid pointer.
    if (IsBlobKind(KindOfColumn(column))) *hasBlobData = true;
    if (!column.defaultSource.empty()) {
      std::string source;
      // A default that fails either check is left out while the column itself is still written, so
      // its data can be loaded.
      if (!DefaultSourceAccepted(column.defaultSource)) {
        gLog.Log("[ERROR] Wrong DEFAULT");
      } else if (WritableSourceText(column.defaultSource, kPlainTerminator, "Default of column",
                                    ColumnLabel(tableName, column), &source)) {
        // The stored source begins with its own DEFAULT keyword, so only a blank goes before it.
        sql += ' ';
        sql += source;
      }
    }
    // The order is fixed by the grammar: default, then NOT NULL, then COLLATE.
    if (column.notNull) sql += " NOT NULL";
    // Among blobs only those of sub-type 1 hold text and can take a collation.
    if (!extra.collation.empty() &&
        (KindOfColumn(column) != ColumnKind::kBlob || column.subType == 1))
      sql += " COLLATE " + QuoteCursorIdentifier(extra.collation);
  }
  sql += TableClosing(options) + ";\n";
  return sql;
}

// The form depends on the same test as in TableDefinition: a column with a computed type stands
// there as a placeholder and is altered, one without was left out and is added. It must therefore
// get the same extras and run after that definition.
std::string ComputedColumnStatement(std::string_view tableName, std::string_view columnName,
                                    const ColumnExtras& extras) {
  std::string sql = "ALTER TABLE " + DoubleQuotedCursorName(tableName);
  sql += extras.computedType.empty() ? " ADD " : " ALTER ";
  sql += QuoteCursorIdentifier(columnName);
  if (!extras.computedType.empty()) sql += " TYPE " + extras.computedType;
  sql += " COMPUTED BY ";
  // The engine stores the expression with its parentheses; a source without them is
  // put in a pair, which COMPUTED BY needs.
  std::string_view source = extras.computedSource;
  while (!source.empty() && (source.back() == ' ' || source.back() == '\n' ||
                             source.back() == '\r' || source.back() == '\t'))
    source.remove_suffix(1);
  while (!source.empty() && (source.front() == ' ' || source.front() == '\n' ||
                             source.front() == '\r' || source.front() == '\t'))
    source.remove_prefix(1);
  std::string writable;
  // An empty statement tells the caller to write nothing for this column.
  if (!WritableSourceText(source, kPlainTerminator, "Computed column",
                          std::string(tableName) + "." + std::string(columnName), &writable))
    return {};
  // The parentheses were checked in the source, not in the writable text. Equal lengths are taken
  // to mean the text was not reshaped; otherwise another pair is added, which does not change the
  // expression's value. "(a) + (b)" becomes "((a) + (b))".
  if (EnclosedInParentheses(source) && writable.size() == source.size()) {
    sql += writable;
  } else {
    sql += '(';
    sql += writable;
    sql += ')';
  }
  sql += ";\n";
  return sql;
}

}  // namespace script
