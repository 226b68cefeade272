#include "rebuild/insert_statement.h"

#include <cmath>

#include "rebuild/sql_words.h"
#include "rebuild/statement_tokens.h"
#include "script/value_text.h"
#include "sql/lexer.h"

namespace rebuild {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool HexBytes(std::string_view hex, std::string* out) {
  if (hex.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    out->push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

// Whole bytes of hexadecimal with blanks allowed between bytes, as the function module
// reads its hex arguments.
bool SpacedHexBytes(std::string_view hex, std::string* out) {
  out->clear();
  for (size_t i = 0; i < hex.size();) {
    if (IsBlank(hex[i])) {
      ++i;
      continue;
    }
    if (i + 1 >= hex.size()) return false;
    const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    out->push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return true;
}

// An exact numeric (digits with at most one point) as a scaled 64-bit integer.
bool ExactNumber(std::string_view text, bool negative, int64_t* value, int* scale) {
  uint64_t magnitude = 0;
  int digitsAfter = 0;
  bool point = false, digits = false;
  for (char c : text) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    digits = true;
    if (magnitude > (UINT64_MAX - 9) / 10) return false;
    magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
    if (point) ++digitsAfter;
  }
  if (!digits || digitsAfter > 18) return false;
  if (magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
  *value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  *scale = digitsAfter;
  return true;
}

bool IsApproximate(std::string_view text) {
  return text.find_first_of("eE") != std::string_view::npos;
}

// A number token, with the sign before it already taken.
bool Number(Tokens& tokens, bool negative, Value* value) {
  if (!tokens.Is(sql::TokenKind::kNumber)) return false;
  const std::string_view text = tokens.text();
  value->kind = Value::Kind::kExact;
  if (IsApproximate(text) || !ExactNumber(text, negative, &value->exact, &value->scale)) {
    // An approximate number, or an exact one with more digits than a scaled 64-bit
    // integer holds, which the engine reads as a double.
    double real = 0;
    if (!script::EngineLiteralValue(text, &real)) return false;
    value->kind = Value::Kind::kDouble;
    value->real = negative ? -real : real;
  }
  tokens.Advance();
  return true;
}

bool SignedNumber(Tokens& tokens, Value* value) {
  const bool negative = tokens.Take('-');
  return Number(tokens, negative, value);
}

// The expressions written for values that no literal reads exactly:
//   (<exact> - <exact>)                 the smallest 64-bit value at a scale
//   (<approximate> * 2^k / 2^k ...)     a double as mantissa times powers of two
bool Expression(Tokens& tokens, Value* value) {
  if (!SignedNumber(tokens, value)) return false;
  if (value->kind == Value::Kind::kExact) {
    if (!tokens.Take('-')) return false;
    Value right;
    if (!Number(tokens, false, &right) || right.kind != Value::Kind::kExact) return false;
    if (right.scale != value->scale) return false;
    int64_t result = 0;
    if (__builtin_sub_overflow(value->exact, right.exact, &result)) return false;
    value->exact = result;
    return tokens.Take(')');
  }
  // Each step as the engine computes it: double by exact integer.
  while (!tokens.Take(')')) {
    const bool multiply = tokens.Take('*');
    if (!multiply && !tokens.Take('/')) return false;
    Value factor;
    if (!Number(tokens, false, &factor) || factor.kind != Value::Kind::kExact || factor.scale != 0 ||
        factor.exact == 0)
      return false;
    const double f = static_cast<double>(factor.exact);
    value->real = multiply ? value->real * f : value->real / f;
  }
  return std::isfinite(value->real);
}

bool StringArgument(Tokens& tokens, std::string* out) {
  if (!tokens.Is(sql::TokenKind::kString) || !StringBytes(tokens.text(), out)) return false;
  tokens.Advance();
  return true;
}

// A decimal offset, blanks around it allowed (as the function module reads it).
bool Offset(std::string_view text, uint64_t* offset) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i == text.size() || text[i] < '0' || text[i] > '9') return false;
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value > (UINT64_MAX - 9) / 10) return false;
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i != text.size()) return false;
  *offset = value;
  return true;
}

BlobPart& NewPart(InsertStatement* insert, size_t* used) {
  if (*used == insert->parts.size()) insert->parts.emplace_back();
  return insert->parts[(*used)++];
}

// A blob function call, its parts appended to insert->parts. A part that the function
// module would take as no value (a malformed offset or hex text) makes the blob NULL.
bool BlobCall(Tokens& tokens, InsertStatement* insert, size_t* used, bool* isNull) {
  std::string argument;
  if (tokens.TakeWord("DATAFILE2BLOB")) {
    BlobPart& part = NewPart(insert, used);
    part.kind = BlobPart::Kind::kRecord;
    if (!tokens.Take('(') || !StringArgument(tokens, &part.path) || !tokens.Take(',') ||
        !StringArgument(tokens, &argument) || !tokens.Take(')'))
      return false;
    if (part.path.empty() || !Offset(argument, &part.offset)) *isNull = true;
    return true;
  }
  if (tokens.TakeWord("FILE2BLOB")) {
    BlobPart& part = NewPart(insert, used);
    part.kind = BlobPart::Kind::kFile;
    if (!tokens.Take('(') || !StringArgument(tokens, &part.path) || !tokens.Take(')')) return false;
    if (part.path.empty()) *isNull = true;
    return true;
  }
  const bool append = tokens.IsWord("BLOB_APPEND_HEX");
  if (!append && !tokens.IsWord("HEX2BLOB")) return false;
  tokens.Advance();
  if (!tokens.Take('(')) return false;
  if (append) {
    // The blob before it: NULL or another call.
    if (!tokens.TakeWord("NULL") && !BlobCall(tokens, insert, used, isNull)) return false;
    if (!tokens.Take(',')) return false;
  }
  if (!StringArgument(tokens, &argument) || !tokens.Take(')')) return false;
  BlobPart& part = NewPart(insert, used);
  part.kind = BlobPart::Kind::kHex;
  if (!SpacedHexBytes(argument, &part.hex)) *isNull = true;
  return true;
}

bool ParseValue(Tokens& tokens, InsertStatement* insert, size_t* partsUsed, Value* value) {
  if (tokens.TakeWord("NULL")) {
    value->kind = Value::Kind::kNull;
    return true;
  }
  if (tokens.IsWord("TRUE") || tokens.IsWord("FALSE")) {
    value->kind = Value::Kind::kBoolean;
    value->boolean = tokens.IsWord("TRUE");
    tokens.Advance();
    return true;
  }
  if (tokens.Is(sql::TokenKind::kString)) {
    value->kind = Value::Kind::kText;
    return StringArgument(tokens, &value->text);
  }
  if (tokens.IsWord("X")) {
    const size_t end = tokens.token().end;
    tokens.Advance();
    if (!tokens.Is(sql::TokenKind::kString) || tokens.token().begin != end) return false;
    std::string hex;
    if (!StringBytes(tokens.text(), &hex) || !HexBytes(hex, &value->text)) return false;
    value->kind = Value::Kind::kOctets;
    tokens.Advance();
    return true;
  }
  if (tokens.Take('(')) return Expression(tokens, value);
  if (tokens.IsSymbol('-') || tokens.Is(sql::TokenKind::kNumber)) return SignedNumber(tokens, value);
  if (tokens.Is(sql::TokenKind::kWord)) {
    value->kind = Value::Kind::kBlob;
    value->firstPart = *partsUsed;
    value->blobIsNull = false;
    if (!BlobCall(tokens, insert, partsUsed, &value->blobIsNull)) return false;
    value->partCount = *partsUsed - value->firstPart;
    return true;
  }
  return false;
}

bool Name(Tokens& tokens) {
  if (!tokens.Is(sql::TokenKind::kWord) && !tokens.Is(sql::TokenKind::kQuotedIdentifier)) return false;
  tokens.Advance();
  return true;
}

}  // namespace

bool ParseInsert(std::string_view text, InsertStatement* insert) {
  std::vector<sql::Token> tokens;
  SignificantTokens(text, &tokens);
  return ParseInsert(text, tokens, insert);
}

bool ParseInsert(std::string_view text, const std::vector<sql::Token>& list, InsertStatement* insert) {
  Tokens tokens(text, list);
  if (!tokens.TakeWord("INSERT") || !tokens.TakeWord("INTO")) return false;
  const size_t tableBegin = tokens.token().begin;
  if (!Name(tokens)) return false;
  insert->table = text.substr(tableBegin, tokens.previousEnd() - tableBegin);
  if (!tokens.Take('(')) return false;
  insert->columns = 0;
  do {
    if (!Name(tokens)) return false;
    ++insert->columns;
  } while (tokens.Take(','));
  if (!tokens.Take(')')) return false;
  insert->head = text.substr(0, tokens.previousEnd());
  if (!tokens.TakeWord("VALUES") || !tokens.Take('(')) return false;
  size_t count = 0;
  size_t partsUsed = 0;
  do {
    if (count == insert->values.size()) insert->values.emplace_back();
    if (!ParseValue(tokens, insert, &partsUsed, &insert->values[count])) return false;
    ++count;
  } while (tokens.Take(','));
  if (!tokens.Take(')') || !tokens.AtEnd() || count != insert->columns) return false;
  insert->values.resize(count);
  return true;
}

}  // namespace rebuild
