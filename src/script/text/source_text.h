// Stored source texts (defaults, checks, computed columns, index expressions, parameter
// defaults, bodies of views, procedures and triggers) on their way into a script.
//
// A source is written only when the SQL lexer finds that it cannot leave the statement
// it stands in: its strings, quoted names and block comments close inside it, it holds
// no zero byte and no terminator of that statement. It is written whole (never cut),
// with a line end after a final line comment so that the rest of the statement is not
// commented out. A source that fails is not written: the pass writes the object in a
// safe form (without the clause, with an empty body, or not at all), and the object is
// logged and counted as not restored.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace script {

// The terminator of the statements that stand outside SET TERM blocks.
inline constexpr std::string_view kPlainTerminator = ";";

// True when `source` may stand inside a statement ended by `terminator`; then *out
// holds the text to write (the source, plus a line feed after a final line comment).
// False otherwise: *out is emptied, the fault is logged with `kind` and `name` (the
// object, for the log) and the source in a form that cannot be read as SQL, and the
// not-restored counter is raised.
bool WritableSourceText(std::string_view source, std::string_view terminator,
                        std::string_view kind, std::string_view name, std::string* out);

// The same check without the log line and the count, for callers that decide later.
bool SourceIsWritable(std::string_view source, std::string_view terminator);

// `source` with the older data language's concatenation (a lone `|`, which SQL has no
// use for) written as SQL's `||`; strings, quoted names and comments are left as they
// are. Computed columns defined in that language store such expressions.
std::string SqlConcatenation(std::string_view source);

// Logs and counts an object written in a safe form for a reason of the caller's own.
void CountNotRestored(std::string_view kind, std::string_view name, std::string_view reason);

// A SET TERM block for one statement whose stored texts are `texts`: a terminator that
// none of them holds anywhere, so that no text can end the statement early.
class TermBlock {
 public:
  explicit TermBlock(const std::vector<std::string_view>& texts);
  const std::string& Terminator() const { return terminator_; }
  // "SET TERM <t> ;\n"
  std::string Open() const;
  // "SET TERM ; <t>\n"
  std::string Close() const;
  // `statement` (ending without a terminator) inside the block: Open, the statement, a
  // line end, the terminator, a line end, Close.
  std::string Wrap(std::string_view statement) const;

 private:
  std::string terminator_;
};

// The log's form of a refused source: printable ASCII kept, every other byte and the
// characters of comment and string marks written as \xNN, cut at a few hundred bytes.
std::string LogNoteOfSource(std::string_view source);

}  // namespace script
