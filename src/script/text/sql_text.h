// SQL text made from names and values that come out of the damaged database: they
// are outside input, so every one is quoted in the form that keeps its meaning.
#pragma once
#include <string>
#include <string_view>

namespace script {

// True while the scripts of a dialect 1 database are written in dialect 1 (set by the
// master script for each run): DoubleQuoted writes plain names bare, since dialect 1
// reads a text in double quotes as a string.
extern bool ScriptsInDialect1;
// True when the database is of dialect 1 but its scripts run in dialect 3 (set likewise):
// qyv-rebuild gives the rebuilt database dialect 1 at the end.
extern bool DialectOneAfterRebuild;

// Undoes the apostrophe doubling the table cursor applies to catalog texts.
std::string UndoubleApostrophes(std::string_view cursorText);

// True when `name` (a raw name) means itself written bare: an upper-case letter, then
// upper-case letters, digits, _ or $, and not a reserved word.
bool IsBareIdentifier(std::string_view name);
bool IsReservedWord(std::string_view upperCaseWord);

// A raw name as an identifier: bare when that means the same name, otherwise in
// double quotes with inner double quotes doubled.
std::string QuoteIdentifier(std::string_view name);
// The same for a name as the cursor hands it out (apostrophes doubled).
std::string QuoteCursorIdentifier(std::string_view cursorName);
// Always in double quotes, for the places that have always quoted (table names).
std::string DoubleQuoted(std::string_view name);
std::string DoubleQuotedCursorName(std::string_view cursorName);

// A raw text as a string literal: in apostrophes, inner apostrophes doubled.
std::string StringLiteral(std::string_view text);
// Appends the same to `out`.
void AppendStringLiteral(std::string& out, std::string_view text);

}  // namespace script
