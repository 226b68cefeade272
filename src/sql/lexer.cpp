#include "sql/lexer.h"

namespace sql {
namespace {

bool IsWordByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '$' || c >= 0x80;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool IsSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The closing delimiter of q'<open>...<close>'.
char AltClose(char open) {
  switch (open) {
    case '(': return ')';
    case '[': return ']';
    case '{': return '}';
    case '<': return '>';
    default: return open;
  }
}

// False for a q'...' string that isql and the engine may read differently: isql opens
// it right after a word, a number, a string or a quoted name, where the engine reads the
// q as part of the token before it; a delimiter byte of a multi-byte character, which the
// engine may take as the whole character; and a closing delimiter right after a byte of
// 0x80 or above, which a reader of a multi-byte code page (Shift-JIS, GBK, Big5) may take
// as the second byte of a character and read on.
bool ReadAlike(std::string_view source, const Token& token) {
  const char first = source[token.begin];
  if (first != 'q' && first != 'Q') return true;
  if (token.begin > 0) {
    const unsigned char before = static_cast<unsigned char>(source[token.begin - 1]);
    if (IsWordByte(before) || before == '\'' || before == '"') return false;
  }
  const auto byte = [&](size_t at) { return static_cast<unsigned char>(source[at]); };
  return byte(token.begin + 2) < 0x80 && byte(token.end - 3) < 0x80;
}

}  // namespace

Lexer::Lexer(std::string_view text, std::string_view terminator) : text_(text) {
  SetTerminator(terminator);
}

void Lexer::SetTerminator(std::string_view terminator) {
  terminator_ = terminator;
  first_ = terminator_.empty() ? -1 : static_cast<unsigned char>(terminator_[0]);
}

void Lexer::Advance(size_t count) {
  for (size_t i = 0; i < count && pos_ < text_.size(); ++i) {
    if (text_[pos_] == '\n') ++line_;
    ++pos_;
  }
}

void Lexer::ScanQuoted(Token& token, char quote) {
  Advance(1);
  while (pos_ < text_.size()) {
    if (text_[pos_] == quote) {
      if (pos_ + 1 < text_.size() && text_[pos_ + 1] == quote) {
        Advance(2);
        continue;
      }
      Advance(1);
      return;
    }
    Advance(1);
  }
  token.kind = TokenKind::kUnclosed;
}

void Lexer::ScanAltString(Token& token) {
  // q'<d> ... <d>': pos_ is at the q, the apostrophe follows, then the delimiter, which
  // may be any byte (a blank, a TAB and a line end too). The text ends at the first
  // closing delimiter that an apostrophe follows, searched from the byte after the
  // opening one, so q'xx' is empty and q'x'x' holds one apostrophe.
  if (pos_ + 2 >= text_.size()) {
    Advance(text_.size() - pos_);
    token.kind = TokenKind::kUnclosed;
    return;
  }
  const char close = AltClose(text_[pos_ + 2]);
  Advance(3);
  while (pos_ < text_.size()) {
    if (text_[pos_] == close && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
      Advance(2);
      return;
    }
    Advance(1);
  }
  token.kind = TokenKind::kUnclosed;
}

bool Lexer::Next(Token& token) {
  if (pos_ >= text_.size()) return false;
  token.begin = pos_;
  token.line = line_;
  const unsigned char c = static_cast<unsigned char>(text_[pos_]);
  const auto at = [&](size_t k) -> unsigned char {
    return pos_ + k < text_.size() ? static_cast<unsigned char>(text_[pos_ + k]) : 0;
  };
  if (AtTerminator()) {
    token.kind = TokenKind::kTerminator;
    Advance(terminator_.size());
  } else if (IsSpace(c)) {
    token.kind = TokenKind::kSpace;
    while (pos_ < text_.size() && IsSpace(static_cast<unsigned char>(text_[pos_])) &&
           !AtTerminator())
      Advance(1);
  } else if (c == '-' && at(1) == '-') {
    token.kind = TokenKind::kLineComment;
    while (pos_ < text_.size() && text_[pos_] != '\n') Advance(1);
  } else if (c == '/' && at(1) == '*') {
    token.kind = TokenKind::kBlockComment;
    Advance(2);
    bool closed = false;
    while (pos_ < text_.size()) {
      if (text_[pos_] == '*' && at(1) == '/') {
        Advance(2);
        closed = true;
        break;
      }
      Advance(1);
    }
    if (!closed) token.kind = TokenKind::kUnclosed;
  } else if (c == '\'') {
    token.kind = TokenKind::kString;
    ScanQuoted(token, '\'');
  } else if (c == '"') {
    token.kind = TokenKind::kQuotedIdentifier;
    ScanQuoted(token, '"');
  } else if (AtAltString()) {
    // isql opens the form at any q before an apostrophe, also right after a word, a
    // number or a string; the engine only where a token starts (CheckSource refuses
    // the difference).
    token.kind = TokenKind::kString;
    ScanAltString(token);
  } else if (IsWordByte(c) && !IsDigit(c)) {
    token.kind = TokenKind::kWord;
    while (pos_ < text_.size() && IsWordByte(static_cast<unsigned char>(text_[pos_])) &&
           !AtTerminator() && !AtAltString())
      Advance(1);
  } else if (IsDigit(c) || (c == '.' && IsDigit(at(1)))) {
    token.kind = TokenKind::kNumber;
    while (pos_ < text_.size() && !AtTerminator() && !AtAltString()) {
      const unsigned char d = static_cast<unsigned char>(text_[pos_]);
      if (IsDigit(d) || d == '.' || IsWordByte(d)) {
        // An exponent sign belongs to the number: 1e-5, 2E+3.
        const bool exponent = (d == 'e' || d == 'E') && (at(1) == '+' || at(1) == '-');
        Advance(exponent ? 2 : 1);
      } else {
        break;
      }
    }
  } else {
    token.kind = TokenKind::kSymbol;
    Advance(1);
  }
  token.end = pos_;
  return true;
}

SourceFault CheckSource(std::string_view source, std::string_view terminator) {
  if (source.find('\0') != std::string_view::npos) return SourceFault::kZeroByte;
  Lexer lexer(source, terminator);
  Token token;
  while (lexer.Next(token)) {
    switch (token.kind) {
      case TokenKind::kUnclosed:
        return SourceFault::kUnclosed;
      case TokenKind::kTerminator:
        return SourceFault::kTerminator;
      case TokenKind::kString:
        if (ReadAlike(source, token)) break;
        return SourceFault::kAmbiguous;
      case TokenKind::kLineComment: {
        const std::string_view text = lexer.Text(token);
        for (size_t i = 0; i < text.size(); ++i)
          if (text[i] == '\r' && !(i + 1 == text.size() && token.end < source.size()))
            return SourceFault::kBadLineEnd;
        break;
      }
      default:
        break;
    }
  }
  return SourceFault::kClean;
}

const char* SourceFaultText(SourceFault fault) {
  switch (fault) {
    case SourceFault::kClean: return "clean";
    case SourceFault::kZeroByte: return "holds a zero byte";
    case SourceFault::kUnclosed: return "a string, quoted name or comment does not close";
    case SourceFault::kTerminator: return "holds the statement terminator";
    case SourceFault::kBadLineEnd: return "a line comment holds a carriage return";
    case SourceFault::kAmbiguous: return "isql and the engine would read a q'...' string differently";
  }
  return "unknown";
}

bool EndsInLineComment(std::string_view source) {
  Lexer lexer(source, "");
  Token token;
  TokenKind last = TokenKind::kSpace;
  while (lexer.Next(token)) last = token.kind;
  return last == TokenKind::kLineComment;
}

std::string WritableSource(std::string_view source) {
  std::string out(source);
  if (EndsInLineComment(source)) out += '\n';
  return out;
}

std::string ChooseTerminator(const std::vector<std::string_view>& texts) {
  static const char* const kCandidates[] = {"^!", "^", "!!", "#^", "~^", "^^!", "!^!", "@!@"};
  const auto unused = [&](std::string_view candidate) {
    for (std::string_view text : texts)
      if (text.find(candidate) != std::string_view::npos) return false;
    return true;
  };
  for (const char* candidate : kCandidates)
    if (unused(candidate)) return candidate;
  // Longer and longer runs of one character: some length is absent from every text.
  for (std::string candidate = "^!^"; ; candidate += "!^")
    if (unused(candidate)) return candidate;
}

}  // namespace sql
