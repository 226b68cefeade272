#include "script/text/source_words.h"

#include <algorithm>
#include <iterator>

#include "sql/lexer.h"

namespace script {
namespace {

struct LaterWord {
  std::string_view word;
  // The first Firebird ODS major whose engine reserves it or uses it as a keyword:
  // sources of older files hold it only as a name.
  uint8_t reservedFrom;
  // InterBase (which has BOOLEAN, TRUE and FALSE of its own) uses it as a keyword.
  bool interbaseKeyword;
};

// Reserved by Firebird 3 (ODS 12) and Firebird 4 (ODS 13) and not a keyword of any
// engine before them. Left out: INSERTING, UPDATING and DELETING (keywords of Firebird
// 2 triggers), SQLSTATE, and the RDB$ functions that older engines already had.
constexpr LaterWord kLaterWords[] = {
    {"BINARY", 13, false},       {"BOOLEAN", 12, true},       {"CORR", 12, false},
    {"COVAR_POP", 12, false},    {"COVAR_SAMP", 12, false},   {"DECFLOAT", 13, false},
    {"DETERMINISTIC", 12, false}, {"FALSE", 12, true},        {"INT128", 13, false},
    {"LATERAL", 13, false},      {"LOCAL", 13, false},        {"OFFSET", 12, false},
    {"OVER", 12, false},         {"PUBLICATION", 13, false},  {"REGR_AVGX", 12, false},
    {"REGR_AVGY", 12, false},    {"REGR_COUNT", 12, false},   {"REGR_INTERCEPT", 12, false},
    {"REGR_R2", 12, false},      {"REGR_SLOPE", 12, false},   {"REGR_SXX", 12, false},
    {"REGR_SXY", 12, false},     {"REGR_SYY", 12, false},     {"RESETTING", 13, false},
    {"RETURN", 12, false},       {"ROW", 12, false},          {"SCROLL", 12, false},
    {"STDDEV_POP", 12, false},   {"STDDEV_SAMP", 12, false},  {"TIMEZONE_HOUR", 13, false},
    {"TIMEZONE_MINUTE", 13, false}, {"TRUE", 12, true},       {"UNBOUNDED", 13, false},
    {"UNKNOWN", 12, true},       {"VARBINARY", 13, false},    {"VAR_POP", 12, false},
    {"VAR_SAMP", 12, false},     {"WINDOW", 13, false},       {"WITHOUT", 13, false},
};

std::string UpperAscii(std::string_view word) {
  std::string out(word);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool NameOnlyIn(std::string_view upper, const ods::OdsVersion& version) {
  for (const LaterWord& later : kLaterWords) {
    if (later.word != upper) continue;
    if (!version.firebird) return !later.interbaseKeyword;
    return version.major < later.reservedFrom;
  }
  return false;
}

}  // namespace

std::string QuoteLaterReservedWords(std::string_view source, const ods::OdsVersion& version) {
  return DialectThreeSource(source, version, false);
}

std::string DialectThreeSource(std::string_view source, const ods::OdsVersion& version, bool dialect1) {
  const bool laterWords = !(version.firebird && version.major >= 13);
  if (!laterWords && !dialect1) return std::string(source);
  std::string out;
  out.reserve(source.size());
  // No terminator applies inside a stored source: every byte is copied as it stands.
  sql::Lexer lexer(source, std::string_view("\x01\x02\x03", 3));
  sql::Token token;
  size_t copied = 0;
  while (lexer.Next(token)) {
    if (dialect1 && token.kind == sql::TokenKind::kQuotedIdentifier) {
      // "text" of dialect 1 is the string 'text': "" inside stands for ", ' is doubled.
      const std::string_view inner = lexer.Text(token).substr(1, token.end - token.begin - 2);
      out.append(source.substr(copied, token.begin - copied));
      out += '\'';
      for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
        if (inner[i] == '\'') out += '\'';
        out += inner[i];
      }
      out += '\'';
      copied = token.end;
      continue;
    }
    if (!laterWords || token.kind != sql::TokenKind::kWord) continue;
    const std::string upper = UpperAscii(lexer.Text(token));
    if (!NameOnlyIn(upper, version)) continue;
    out.append(source.substr(copied, token.begin - copied));
    out += '"';
    out += upper;
    out += '"';
    copied = token.end;
  }
  out.append(source.substr(copied));
  return out;
}

}  // namespace script
