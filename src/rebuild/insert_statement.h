// The INSERT statements of a rebuild folder's table scripts:
//   INSERT INTO <table> (<columns>) [OVERRIDING {SYSTEM | USER} VALUE] VALUES (<value>, ...)
// where every value is a literal the plug-in writes: NULL, TRUE, FALSE, an exact or
// approximate number (exact ones of up to 128 bits too), a string ('' inside), X'<hex>',
// a date or time text, a zoned time (TIME '<time> UTC' AT TIME ZONE '<zone>', TIMESTAMP
// likewise), the two exact expressions of extreme values ((<n> - <m>) and
// (<m>e0 / 2^k ...)), or a blob function (DATAFILE2BLOB, FILE2BLOB, HEX2BLOB,
// BLOB_APPEND_HEX); a NULL may be followed by the comment that names an array's stored
// bytes in a blob data file. Parsed into typed values that are bound to a statement prepared
// once per column list. Anything else is not an insert of this form, and the statement
// runs as it stands.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sql/lexer.h"

namespace rebuild {

// One piece of a blob value, in order.
struct BlobPart {
  enum class Kind { kRecord, kFile, kHex } kind = Kind::kHex;
  std::string path;     // kRecord, kFile
  uint64_t offset = 0;  // kRecord
  std::string hex;      // kHex
};

struct Value {
  enum class Kind {
    kNull,
    kBoolean,
    kExact,       // fits a scaled 64-bit integer
    kDouble,      // an approximate number, or an exact one the engine reads as a double
    kWideExact,   // an exact number beyond a scaled 64-bit integer: its text
    kZoned,       // a time or timestamp with its time zone
    kText,
    kOctets,
    kBlob
  } kind = Kind::kNull;
  bool boolean = false;
  int64_t exact = 0;  // kExact: exact * 10^-scale
  int scale = 0;      // digits after the point
  double real = 0;    // kDouble; kWideExact when hasReal
  bool hasReal = false;  // kWideExact: the value an engine that has no 128-bit numbers reads
  std::string text;   // kText, kOctets: the bytes; kWideExact: "-123.45", as the engine reads it
  // kText that reads as a plain date, time or timestamp ("yyyy-mm-dd", "hh:mm:ss[.ffff]", both):
  // a column of that type takes its date and time as stored, without reading the text.
  enum class Moment : uint8_t { kNone, kDate, kTime, kTimestamp } moment = Moment::kNone;
  // kZoned, as stored: the UTC day number (withDate) and time in 1/10000 s, the zone id;
  // a kText moment: its day number and time likewise.
  bool withDate = false;
  int32_t date = 0;
  uint32_t time = 0;
  uint16_t zone = 0;
  size_t firstPart = 0, partCount = 0;  // kBlob, array: parts in InsertStatement::parts
  bool blobIsNull = false;              // kBlob whose parts give no value
  // kNull followed by the comment that names an array's stored bytes,
  // /* array data: DATAFILE2BLOB('<file>', '<offset>') */: its one part is that record.
  bool array = false;
};

struct InsertStatement {
  std::string_view head;  // "INSERT INTO <table> (<columns>)": the key of the prepared statement
  std::string_view table;
  size_t columns = 0;
  std::vector<std::string_view> columnNames;  // as the statement writes them
  bool hasArray = false;                      // a value is an array
  std::vector<Value> values;
  std::vector<BlobPart> parts;
};

// Parses `text`; false when it is not an insert of the form above. *insert keeps its
// vectors' capacity from row to row.
bool ParseInsert(std::string_view text, InsertStatement* insert);
// The same with the statement's significant tokens already at hand.
bool ParseInsert(std::string_view text, const std::vector<sql::Token>& tokens, InsertStatement* insert);

}  // namespace rebuild
