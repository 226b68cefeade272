#include "rebuild/insert_statement.h"

#include <cmath>
#include <limits>

#include "rebuild/sql_words.h"
#include "rebuild/statement_tokens.h"
#include "rebuild/zoned_value.h"
#include "script/rows/value_text.h"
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

// Digits after the point of an exact numeric text.
size_t FractionDigits(std::string_view text) {
  const size_t point = text.find('.');
  return point == std::string_view::npos ? 0 : text.size() - point - 1;
}

// The sum of two unsigned exact numeric texts with the same digits after the point.
std::string AddExact(std::string_view a, std::string_view b) {
  std::string sum;
  size_t i = a.size(), j = b.size();
  unsigned carry = 0;
  while (i > 0 || j > 0 || carry != 0) {
    const char x = i > 0 ? a[--i] : '0', y = j > 0 ? b[--j] : '0';
    if (x == '.') {
      sum += '.';
      continue;
    }
    const unsigned d = static_cast<unsigned>(x - '0') + static_cast<unsigned>(y - '0') + carry;
    sum += static_cast<char>('0' + d % 10);
    carry = d / 10;
  }
  return std::string(sum.rbegin(), sum.rend());
}

// A number token, with the sign before it already taken.
bool Number(Tokens& tokens, bool negative, Value* value) {
  if (!tokens.Is(sql::TokenKind::kNumber)) return false;
  const std::string_view text = tokens.text();
  value->kind = Value::Kind::kExact;
  if (IsApproximate(text)) {
    double real = 0;
    if (!script::EngineLiteralValue(text, &real)) return false;
    value->kind = Value::Kind::kDouble;
    value->real = negative ? -real : real;
  } else if (!ExactNumber(text, negative, &value->exact, &value->scale)) {
    // More digits than a scaled 64-bit integer holds: a 128-bit column takes the text
    // as it is; an engine without 128-bit numbers reads the literal as a double, or
    // refuses it.
    if (text.find_first_not_of("0123456789.") != std::string_view::npos ||
        text.find('.') != text.rfind('.'))
      return false;
    value->kind = Value::Kind::kWideExact;
    value->text.assign(negative ? "-" : "");
    value->text += text;
    value->hasReal = script::EngineLiteralValue(text, &value->real);
    if (negative) value->real = -value->real;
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
  if (value->kind == Value::Kind::kWideExact) {
    // The smallest 128-bit value: (-<magnitude - 1> - 1), at the column's scale.
    if (value->text[0] != '-' || !tokens.Take('-')) return false;
    const std::string_view subtracted = tokens.Is(sql::TokenKind::kNumber) ? tokens.text() : "";
    Value right;
    if (!Number(tokens, false, &right) || !tokens.Take(')')) return false;
    std::string_view magnitude = value->text;
    magnitude.remove_prefix(1);
    if (right.kind == Value::Kind::kDouble || FractionDigits(magnitude) != FractionDigits(subtracted))
      return false;
    value->text = "-" + AddExact(magnitude, subtracted);
    value->hasReal = false;  // beyond a scaled 64-bit integer: an engine without 128-bit numbers refuses it
    return true;
  }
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

// The expressions of the values no literal holds: LOG(1, 2) an infinity and LOG(1, 1)
// a NaN (the engine's 0 / 0, sign bit set), negated by a minus before them.
bool NonFinite(Tokens& tokens, bool negative, Value* value) {
  if (!tokens.TakeWord("LOG") || !tokens.Take('(')) return false;
  Value base, argument;
  if (!Number(tokens, false, &base) || !tokens.Take(',') || !Number(tokens, false, &argument) ||
      !tokens.Take(')'))
    return false;
  const auto whole = [](const Value& v, int64_t n) {
    return v.kind == Value::Kind::kExact && v.scale == 0 && v.exact == n;
  };
  if (!whole(base, 1)) return false;
  double result;
  if (whole(argument, 2))
    result = std::numeric_limits<double>::infinity();
  else if (whole(argument, 1))
    result = std::copysign(std::numeric_limits<double>::quiet_NaN(), -1.0);
  else
    return false;
  value->kind = Value::Kind::kDouble;
  value->real = negative ? std::copysign(result, -std::copysign(1.0, result)) : result;
  return true;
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

// Whether a text value reads as a plain date, time or timestamp, and which.
void ReadMoment(Value* value) {
  value->moment = Value::Moment::kNone;
  const std::string& text = value->text;
  if (text.empty() || text.size() > 24 || text[0] < '0' || text[0] > '9') return;
  const bool withDate = text.find('-') != std::string::npos;
  const bool withTime = text.find(':') != std::string::npos;
  if (!MomentText(text, withDate, withTime, &value->date, &value->time)) return;
  value->moment = withDate ? (withTime ? Value::Moment::kTimestamp : Value::Moment::kDate) : Value::Moment::kTime;
}

// DATE '<date>', TIME '<time>' or TIMESTAMP '<date> <time>', bound as the text the
// engine converts; or TIME '<time> UTC' AT TIME ZONE '<zone>' and TIMESTAMP '<date>
// <time> UTC' likewise, bound as the zoned value.
bool DateTimeValue(Tokens& tokens, Value* value) {
  value->withDate = !tokens.IsWord("TIME");
  const bool date = tokens.IsWord("DATE");
  tokens.Advance();
  std::string& text = value->text;  // room kept from row to row
  if (!StringArgument(tokens, &text)) return false;
  if (date || !tokens.IsWord("AT")) {
    // Only the digits and separators the plug-in writes; a text with a zone or a
    // month name runs as it stands.
    value->kind = Value::Kind::kText;
    if (text.find_first_not_of("0123456789-:. ") != std::string::npos) return false;
    ReadMoment(value);
    return true;
  }
  if (!UtcTimeText(text, value->withDate, &value->date, &value->time)) return false;
  if (!tokens.TakeWord("AT") || !tokens.TakeWord("TIME") || !tokens.TakeWord("ZONE") ||
      !StringArgument(tokens, &text) || !ZoneId(text, &value->zone))
    return false;
  value->kind = Value::Kind::kZoned;
  return true;
}

// The comment after a NULL that names an array's stored bytes:
//   /* array data: DATAFILE2BLOB('<file>', '<offset>') */
// Any other comment, or none, leaves the NULL a plain NULL.
void ArrayComment(std::string_view gap, InsertStatement* insert, size_t* partsUsed, Value* value) {
  constexpr std::string_view kOpen = "/* array data: ";
  size_t at = 0;
  while (at < gap.size() && IsBlank(gap[at])) ++at;
  if (gap.substr(at, kOpen.size()) != kOpen) return;
  const size_t close = gap.find("*/", at + kOpen.size());
  if (close == std::string_view::npos) return;
  const std::string_view call = gap.substr(at + kOpen.size(), close - at - kOpen.size());
  Tokens tokens(call);
  const size_t first = *partsUsed;
  bool isNull = false;
  if (!tokens.IsWord("DATAFILE2BLOB") || !BlobCall(tokens, insert, partsUsed, &isNull) || !tokens.AtEnd() ||
      isNull) {
    *partsUsed = first;
    return;
  }
  value->array = true;
  value->firstPart = first;
  value->partCount = *partsUsed - first;
  insert->hasArray = true;
}

bool ParseValue(std::string_view text, Tokens& tokens, InsertStatement* insert, size_t* partsUsed, Value* value) {
  value->array = false;
  if (tokens.TakeWord("NULL")) {
    value->kind = Value::Kind::kNull;
    const size_t end = tokens.AtEnd() ? text.size() : tokens.token().begin;
    ArrayComment(text.substr(tokens.previousEnd(), end - tokens.previousEnd()), insert, partsUsed, value);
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
    if (!StringArgument(tokens, &value->text)) return false;
    ReadMoment(value);
    return true;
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
  if (tokens.IsWord("LOG")) return NonFinite(tokens, false, value);
  if (tokens.Take('-')) return tokens.IsWord("LOG") ? NonFinite(tokens, true, value) : Number(tokens, true, value);
  if (tokens.Is(sql::TokenKind::kNumber)) return SignedNumber(tokens, value);
  if (tokens.IsWord("DATE") || tokens.IsWord("TIME") || tokens.IsWord("TIMESTAMP"))
    return DateTimeValue(tokens, value);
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
  insert->columnNames.clear();
  insert->hasArray = false;
  do {
    const size_t nameBegin = tokens.AtEnd() ? 0 : tokens.token().begin;
    if (!Name(tokens)) return false;
    insert->columnNames.push_back(text.substr(nameBegin, tokens.previousEnd() - nameBegin));
    ++insert->columns;
  } while (tokens.Take(','));
  if (!tokens.Take(')')) return false;
  // Stored values of identity columns, or the engine's own for them.
  if (tokens.TakeWord("OVERRIDING")) {
    if (!tokens.TakeWord("SYSTEM") && !tokens.TakeWord("USER")) return false;
    if (!tokens.TakeWord("VALUE")) return false;
  }
  insert->head = text.substr(0, tokens.previousEnd());
  if (!tokens.TakeWord("VALUES") || !tokens.Take('(')) return false;
  size_t count = 0;
  size_t partsUsed = 0;
  do {
    if (count == insert->values.size()) insert->values.emplace_back();
    if (!ParseValue(text, tokens, insert, &partsUsed, &insert->values[count])) return false;
    ++count;
  } while (tokens.Take(','));
  if (!tokens.Take(')') || !tokens.AtEnd() || count != insert->columns) return false;
  insert->values.resize(count);
  return true;
}

}  // namespace rebuild
