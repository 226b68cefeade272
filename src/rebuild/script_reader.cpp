#include "rebuild/script_reader.h"

#include "sql/lexer.h"
#include "rebuild/sql_words.h"
#include "rebuild/statement_tokens.h"

namespace rebuild {

namespace {

constexpr size_t kPiece = 1 << 20;


}  // namespace

bool ScriptReader::Open(const std::u16string& path) {
  if (!file_.Open(path, platform::Access::kRead, platform::Disposition::kOpenExisting)) return false;
  const int64_t size = file_.Size();
  unread_ = size >= 0 ? static_cast<uint64_t>(size) : UINT64_MAX;
  return true;
}

bool ScriptReader::ReadMore(size_t atLeast) {
  if (start_ > 0 && start_ * 2 >= buffer_.size()) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  size_t want = atLeast < kPiece ? kPiece : atLeast;
  // A short script is read in a piece of its own size (and one byte more, which finds its
  // end), so the buffer is not made a whole piece long for a few statements.
  if (unread_ < want) want = static_cast<size_t>(unread_) + 1;
  const size_t old = buffer_.size();
  buffer_.resize(old + want);
  size_t total = 0;
  while (total < want) {
    size_t got = 0;
    if (!file_.Read(buffer_.data() + old + total, want - total, &got)) {
      buffer_.resize(old + total);
      return false;
    }
    if (got == 0) {
      atEnd_ = true;
      break;
    }
    total += got;
  }
  buffer_.resize(old + total);
  unread_ = unread_ > total ? unread_ - total : 0;
  return true;
}

ScriptReader::Result ScriptReader::Next(Statement* statement) {
  for (;;) {
    const std::string_view rest = std::string_view(buffer_).substr(start_);
    sql::Lexer lexer(rest, matchedTerminator());
    sql::Token token;
    size_t first = std::string_view::npos;
    size_t firstLine = 0;
    bool complete = false;
    size_t consumedHere = 0;
    size_t endOfLast = 0;
    tokens_.clear();
    while (lexer.Next(token)) {
      if (token.kind == sql::TokenKind::kUnclosed) {
        // A string, name or comment still open: at the end of the file, a cut statement.
        if (first == std::string_view::npos) {
          first = token.begin;
          firstLine = token.line;
        }
        endOfLast = rest.size();
        break;
      }
      // A token that touches the end of what is read may go on in the next piece.
      if (token.end == rest.size() && !atEnd_) break;
      if (token.kind == sql::TokenKind::kTerminator) {
        if (first == std::string_view::npos) {
          // An empty statement: skipped, as isql skips it.
          consumedHere = token.end;
          continue;
        }
        statement->text = rest.substr(first, token.begin - first);
        statement->line = line_ + firstLine - 1;
        for (sql::Token& t : tokens_) {
          t.begin -= first;
          t.end -= first;
        }
        statement->tokens = &tokens_;
        consumedHere = token.end;
        complete = true;
        break;
      }
      endOfLast = token.end;
      if (!IsSignificant(token.kind)) continue;
      if (first == std::string_view::npos) {
        first = token.begin;
        firstLine = token.line;
      }
      tokens_.push_back(token);
    }
    if (complete) {
      // Lines up to the end of the terminator.
      line_ += lexer.Line() - 1;
      start_ += consumedHere;
      consumed_ += consumedHere;
      std::string next;
      switch (ReadSetTerm(statement->text, &next)) {
        case SetTerm::kNone: return Result::kStatement;
        case SetTerm::kSet: terminator_ = next; continue;
        case SetTerm::kRefused: continue;
      }
      return Result::kStatement;
    }
    if (atEnd_) {
      if (first == std::string_view::npos) {
        consumed_ += rest.size();
        start_ = buffer_.size();
        return Result::kEnd;
      }
      statement->text = rest.substr(first, (endOfLast > first ? endOfLast : rest.size()) - first);
      if (statement->text.empty()) statement->text = rest.substr(first);
      statement->line = line_ + firstLine - 1;
      consumed_ += rest.size();
      start_ = buffer_.size();
      return Result::kCut;
    }
    // Doubles what is held, so a long statement is lexed a bounded number of times.
    if (!ReadMore(rest.size())) return Result::kReadError;
  }
}

std::string_view ScriptReader::matchedTerminator() const {
  for (const char c : terminator_)
    if (static_cast<unsigned char>(c) >= 0x80) return {};
  return terminator_;
}

SetTerm ReadSetTerm(std::string_view statement, std::string* terminator) {
  // isql splits its command words at form feeds and vertical tabs too, not only at the
  // blanks of IsBlank.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::string_view words[3];
  size_t count = 0;
  size_t at = 0;
  while (count < 3) {
    while (at < statement.size() && blank(statement[at])) ++at;
    if (at == statement.size()) break;
    const size_t begin = at;
    while (at < statement.size() && !blank(statement[at])) ++at;
    words[count++] = statement.substr(begin, at - begin);
  }
  if (count < 2 || !SameWord(words[0], "SET")) return SetTerm::kNone;
  constexpr std::string_view kTerminator = "TERMINATOR";
  if (words[1].size() < 4 || words[1].size() > kTerminator.size() ||
      !SameWord(words[1], kTerminator.substr(0, words[1].size())))
    return SetTerm::kNone;
  if (count < 3) {
    *terminator = ";";
    return SetTerm::kSet;
  }
  if (words[2].find_first_of("-*/'\"") != std::string_view::npos) return SetTerm::kRefused;
  terminator->assign(words[2]);
  return SetTerm::kSet;
}

}  // namespace rebuild
