/*
 * Turns stored SQL source into text a script can carry, or refuses it and leaves a trace in the
 * log. WritableSourceText checks the source, converts it unless the scripts stay in dialect 1, and
 * checks the result again; a refusal goes through CountNotRestored and LogNoteOfSource. TermBlock
 * supplies the SET TERM lines around statements, with one terminator chosen for all the texts it
 * is given.
 */
#include "script/text/source_text.h"

#include <cstdio>

#include "log/log.h"
#include "ods/ods_version.h"
#include "run/run_state.h"
#include "script/text/source_words.h"
#include "script/text/sql_text.h"
#include "sql/lexer.h"

namespace script {

namespace {

// How much of a refused source the log shows.
constexpr size_t kLogNoteLimit = 400;

// Besides unprintable bytes, this takes quotes, comment characters and the backslash, so a
// backslash in the note always starts an escape.
bool NeedsEscape(unsigned char c) {
  return c < 0x20 || c >= 0x7F || c == '\'' || c == '"' || c == '-' || c == '/' || c == '*' ||
         c == '\\' || c == '%';
}

}  // namespace

std::string SqlConcatenation(std::string_view source) {
  std::string text;
  text.reserve(source.size() + 8);
  sql::Lexer lexer(source, "");
  sql::Token token;
  bool afterBar = false;  // the token before was a `|` symbol
  while (lexer.Next(token)) {
    const std::string_view part = lexer.Text(token);
    const bool bar = token.kind == sql::TokenKind::kSymbol && part == "|";
    if (bar) {
      // A bar next to another one is already SQL's operator.
      const bool nextIsBar = token.end < source.size() && source[token.end] == '|';
      // `a|b` becomes `a||b`, while in `a||b` the first bar sees its neighbour ahead and the
      // second sees afterBar, so both stay single.
      text += afterBar || nextIsBar ? "|" : "||";
    } else {
      text += part;
    }
    afterBar = bar;
  }
  return text;
}

std::string LogNoteOfSource(std::string_view source) {
  std::string note;
  // The limit counts source bytes, not note characters: 400 escaped bytes give 1,600 characters.
  for (size_t i = 0; i < source.size() && i < kLogNoteLimit; ++i) {
    const unsigned char c = static_cast<unsigned char>(source[i]);
    if (!NeedsEscape(c)) {
      note += static_cast<char>(c);
      continue;
    }
    // Backslash, x, two hex digits and the final NUL: a newline becomes \x0A.
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
    note += escaped;
  }
  if (source.size() > kLogNoteLimit) note += " ...";
  return note;
}

// Judges the source as stored; WritableSourceText can still refuse it after conversion.
bool SourceIsWritable(std::string_view source, std::string_view terminator) {
  return sql::CheckSource(source, terminator) == sql::SourceFault::kClean;
}

void CountNotRestored(std::string_view kind, std::string_view name, std::string_view reason) {
  ++qyv_gl.NotRestoredCount;
  gLog.Printf("[ERROR] %.*s %.*s is not restored as stored: %.*s", static_cast<int>(kind.size()),
              kind.data(), static_cast<int>(name.size()), name.data(),
              static_cast<int>(reason.size()), reason.data());
}

bool WritableSourceText(std::string_view source, std::string_view terminator,
                        std::string_view kind, std::string_view name, std::string* out) {
  sql::SourceFault fault = sql::CheckSource(source, terminator);
  if (fault == sql::SourceFault::kClean) {
    // As the scripts' engine reads it: words it reserves quoted, strings of dialect 1 in
    // apostrophes; scripts written in dialect 1 read the source as it was made. The text
    // is checked again as it will stand.
    const std::string converted =
        script::ScriptsInDialect1 ? std::string(source) : DialectThreeSource(source, ods::CurrentOds(), SqlDialect1);
    // Reusing `fault` makes the reason logged below that of whichever check failed.
    fault = sql::CheckSource(converted, terminator);
    if (fault == sql::SourceFault::kClean) {
      *out = sql::WritableSource(converted);
      return true;
    }
  }
  // A refused source leaves *out empty, never holding earlier text.
  out->clear();
  CountNotRestored(kind, name, sql::SourceFaultText(fault));
  const std::string note = LogNoteOfSource(source);
  gLog.Printf("\t source (%lu bytes): %s", static_cast<unsigned long>(source.size()), note.c_str());
  return false;
}

TermBlock::TermBlock(const std::vector<std::string_view>& texts)
    : terminator_(sql::ChooseTerminator(texts)) {}

std::string TermBlock::Open() const { return "SET TERM " + terminator_ + " ;\n"; }

// The terminator in force still has to end this line, hence its place after the semicolon.
std::string TermBlock::Close() const { return "SET TERM ; " + terminator_ + "\n"; }

// With ^ as terminator: SET TERM ^ ; then the statement, ^ on its own line, and SET TERM ; ^ last.
std::string TermBlock::Wrap(std::string_view statement) const {
  std::string text = Open();
  text += statement;
  text += "\n" + terminator_ + "\n";
  return text + Close();
}

}  // namespace script
