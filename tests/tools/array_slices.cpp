// Writes and reads array values through the client library's array calls, which is the
// only way values get into an array column (no SQL statement writes one).
//
//   qyv-test-arrays fill DB TABLE COLUMN ID [LOWER:UPPER,...]
//       Writes generated values into the array of COLUMN of the row whose ID column is
//       ID: the whole array, or only the slice given (one LOWER:UPPER per dimension),
//       so that the other elements are never written. The values depend on the row,
//       the element's place and the element type.
//   qyv-test-arrays dump DB
//       Prints every array value of every user table, element by element: one line per
//       row with its arrays (by name), the lines of a table sorted. Two databases whose tables hold
//       the same arrays print the same text.
//
// Embedded attachment as SYSDBA; the client library is loaded at run time
// (libfbclient.so.2, or $QYV_FBCLIENT).
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client_entries.h"

namespace {

// Element types of Firebird 4, which the Firebird 3 header lacks.
constexpr int kBlrDecfloat16 = 24;
constexpr int kBlrDecfloat34 = 25;
constexpr int kBlrInt128 = 26;
constexpr int kBlrTimeTz = 28;
constexpr int kBlrTimestampTz = 29;

using testclient::Entry;

// Shared by all client calls and overwritten by each, so a call's result has to be checked before
// the next call is made.
ISC_STATUS status[20];

// Ends the program with status 1 on failure. Finish() is then not reached, so an update made
// earlier in the run is never committed.
void Check(const char* step) {
  if (!testclient::Check(status, step)) std::exit(1);
}

// Looks up each client function by name when the object is built, with its type taken from the
// header's declaration. That is why main creates it only after testclient::Load() has succeeded.
struct Client {
  decltype(&isc_attach_database) attach = Entry<decltype(&isc_attach_database)>("isc_attach_database");
  decltype(&isc_detach_database) detach = Entry<decltype(&isc_detach_database)>("isc_detach_database");
  decltype(&isc_start_transaction) start = Entry<decltype(&isc_start_transaction)>("isc_start_transaction");
  decltype(&isc_commit_transaction) commit = Entry<decltype(&isc_commit_transaction)>("isc_commit_transaction");
  decltype(&isc_dsql_allocate_statement) allocate =
      Entry<decltype(&isc_dsql_allocate_statement)>("isc_dsql_allocate_statement");
  decltype(&isc_dsql_prepare) prepare = Entry<decltype(&isc_dsql_prepare)>("isc_dsql_prepare");
  decltype(&isc_dsql_describe) describe = Entry<decltype(&isc_dsql_describe)>("isc_dsql_describe");
  decltype(&isc_dsql_execute) execute = Entry<decltype(&isc_dsql_execute)>("isc_dsql_execute");
  decltype(&isc_dsql_fetch) fetch = Entry<decltype(&isc_dsql_fetch)>("isc_dsql_fetch");
  decltype(&isc_dsql_free_statement) free = Entry<decltype(&isc_dsql_free_statement)>("isc_dsql_free_statement");
  decltype(&isc_array_lookup_bounds) lookupBounds =
      Entry<decltype(&isc_array_lookup_bounds)>("isc_array_lookup_bounds");
  decltype(&isc_array_get_slice) getSlice = Entry<decltype(&isc_array_get_slice)>("isc_array_get_slice");
  decltype(&isc_array_put_slice) putSlice = Entry<decltype(&isc_array_put_slice)>("isc_array_put_slice");
};

// Points at main's local object, and is set before Attach, the first function to use it. The two
// handles below must be zero when they are passed to the attach and start calls, which fill them
// in.
Client* client = nullptr;
isc_db_handle db = 0;
isc_tr_handle tr = 0;

void Attach(const char* path) {
  const std::string dpb = testclient::SysdbaParameters();
  client->attach(status, 0, path, &db, static_cast<short>(dpb.size()), dpb.data());
  Check("attach");
  // Concurrency isolation gives the transaction one stable snapshot, so a dump shows all tables as
  // of the same moment even if others write meanwhile.
  static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait};
  client->start(status, &tr, 1, &db, static_cast<unsigned short>(sizeof tpb), tpb);
  Check("start");
}

// The commit comes first because a database cannot be detached while a transaction is open on it.
// It is also what makes the UPDATE of Fill permanent.
void Finish() {
  client->commit(status, &tr);
  Check("commit");
  client->detach(status, &db);
  Check("detach");
}

// Doubles inner quotes, so A"B becomes "A""B". Quoting keeps lower-case and unusual names exactly
// as the catalog stores them; it works as a name only because Open prepares in dialect 3.
std::string Quoted(const std::string& name) {
  std::string q = "\"";
  for (char c : name) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

// The same doubling for string values: it's becomes 'it''s'. TextOf uses it to compare names with
// catalog columns.
std::string Literal(const std::string& text) {
  std::string q = "'";
  for (char c : text) {
    if (c == '\'') q += '\'';
    q += c;
  }
  return q + "'";
}

// A statement with room for its output values.
struct Query {
  // There is no destructor that frees this handle, so each Open needs its own Close, and that must
  // happen before Finish ends the transaction and the attachment.
  isc_stmt_handle statement = 0;
  std::vector<char> area;
  std::vector<std::vector<char>> data;
  std::vector<short> nulls;
  XSQLDA* out() { return reinterpret_cast<XSQLDA*>(area.data()); }

  // Prepares, gives each output column a buffer and an indicator, then executes. An UPDATE has no
  // output columns, so for it the loop does nothing. `in` carries the parameters and stays null
  // for statements without any.
  void Open(const std::string& text, XSQLDA* in = nullptr) {
    client->allocate(status, &db, &statement);
    Check("allocate");
    area.assign(XSQLDA_LENGTH(64), 0);
    out()->version = SQLDA_VERSION1;
    out()->sqln = 64;
    client->prepare(status, &tr, &statement, 0, text.c_str(), SQL_DIALECT_V6, out());
    Check(text.c_str());
    const int columns = out()->sqld;
    // The client reports the true column count in sqld even when it exceeds sqln, but describes
    // only the columns that had room, so going on would read past the 64 sqlvar entries.
    if (columns > 64) {
      std::fprintf(stderr, "too many columns: %s\n", text.c_str());
      std::exit(1);
    }
    data.resize(static_cast<size_t>(columns));
    nulls.resize(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
      XSQLVAR& var = out()->sqlvar[i];
      // For a VARCHAR, sqllen leaves out the two-byte length word that comes first, so a column of
      // 63 bytes needs 65. Other types just get two spare bytes.
      data[static_cast<size_t>(i)].assign(static_cast<size_t>(var.sqllen) + 2, 0);
      // The descriptor keeps raw pointers into `data` and `nulls`, so neither may be resized after
      // this loop while rows are still fetched.
      var.sqldata = data[static_cast<size_t>(i)].data();
      var.sqlind = &nulls[static_cast<size_t>(i)];
    }
    client->execute(status, &tr, &statement, SQLDA_VERSION1, in);
    Check(text.c_str());
  }
  bool Fetch() {
    const ISC_STATUS r = client->fetch(status, &statement, SQLDA_VERSION1, out());
    // 100 is the client's code for no more rows, not an error, so it is tested before the status
    // is checked.
    if (r == 100) return false;
    Check("fetch");
    return true;
  }
  std::string Text(int i) {
    const XSQLVAR& var = out()->sqlvar[i];
    // The lowest bit of sqltype only says that the column may be null, so it is masked off before
    // the comparison. A VARCHAR carries its own length; any other column is taken as CHAR and
    // loses its trailing blanks.
    if ((var.sqltype & ~1) == SQL_VARYING) {
      uint16_t n = 0;
      std::memcpy(&n, var.sqldata, 2);
      return std::string(var.sqldata + 2, n);
    }
    std::string s(var.sqldata, static_cast<size_t>(var.sqllen));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  void Close() {
    // DSQL_drop releases the statement itself, where DSQL_close would only close its cursor.
    client->free(status, &statement, DSQL_drop);
    Check("free");
  }
};

// Takes the names as the catalog stores them, without quotes. The result holds the declared
// bounds, which Dump reads in full and Fill may narrow to a slice.
ISC_ARRAY_DESC Bounds(const std::string& table, const std::string& column) {
  ISC_ARRAY_DESC desc{};
  client->lookupBounds(status, &db, &tr, table.c_str(), column.c_str(), &desc);
  Check("isc_array_lookup_bounds");
  return desc;
}

// Both bounds are included, so [1:4, 0:2] has 4 * 3 = 12 elements.
size_t Count(const ISC_ARRAY_DESC& desc) {
  size_t n = 1;
  for (int d = 0; d < desc.array_desc_dimensions; ++d)
    n *= static_cast<size_t>(desc.array_desc_bounds[d].array_bound_upper - desc.array_desc_bounds[d].array_bound_lower + 1);
  return n;
}

// Bytes of one element in a slice: a VARCHAR's length word comes before its characters.
size_t ElementSize(const ISC_ARRAY_DESC& desc) {
  return desc.array_desc_length + (desc.array_desc_dtype == blr_varying ? 2u : 0u);
}

// A text column's length in characters and whether its character set is UTF8.
struct TextShape {
  // Kept apart from the description's length, which counts bytes: a UTF8 character may need up to
  // four of them.
  size_t characters = 0;
  bool utf8 = false;
};

// The bytes of the element of seed `seed` for an element of the description's type.
void Generate(const ISC_ARRAY_DESC& desc, const TextShape& text, uint64_t seed, char* out) {
  const size_t length = ElementSize(desc);
  // One seed in three is negative. Seed 3004 leaves 1 when divided by 3, so as a SMALLINT it gives
  // 3004 * 37 % 30000 = 21148 and is stored as -21148.
  const bool negative = seed % 3 == 1;
  // The zeros end the VARCHAR and CSTRING texts below, and they fill the bytes of an element that
  // its case does not write.
  std::memset(out, 0, length);
  switch (desc.array_desc_dtype) {
    case blr_short: {
      const int16_t v = static_cast<int16_t>(static_cast<int>(seed * 37 % 30000) * (negative ? -1 : 1));
      std::memcpy(out, &v, 2);
      break;
    }
    case blr_long: {
      // The remainder stays below 2000000000, so it fits 32 bits with either sign.
      const int32_t v = static_cast<int32_t>(seed * 1000003 % 2000000000) * (negative ? -1 : 1);
      std::memcpy(out, &v, 4);
      break;
    }
    case blr_int64: {
      const int64_t v = static_cast<int64_t>(seed * 123456789012345ull % 9000000000000000000ull) * (negative ? -1 : 1);
      std::memcpy(out, &v, 8);
      break;
    }
    case kBlrInt128: {
      // The product may wrap around, which unsigned arithmetic defines, so equal seeds still give
      // equal bytes. For negative values the inverted seed sets the top bit of the high half,
      // which is the sign in two's complement.
      const uint64_t low = seed * 0x9E3779B97F4A7C15ull;
      const uint64_t high = negative ? ~uint64_t{seed} : seed;
      std::memcpy(out, &low, 8);
      std::memcpy(out + 8, &high, 8);
      break;
    }
    case blr_float: {
      const float v = static_cast<float>(seed) / 4.0f * (negative ? -1.0f : 1.0f);
      std::memcpy(out, &v, 4);
      break;
    }
    case blr_double: {
      const double v = static_cast<double>(seed) / 3.0 * (negative ? -1.0 : 1.0);
      std::memcpy(out, &v, 8);
      break;
    }
    case blr_text: {
      const std::string s = std::to_string(seed * 7919 % 10007) + "c";
      // CHAR values are padded with blanks instead of zeros. Seed 2 gives "5831c", of which a
      // CHAR(3) keeps "583".
      std::memset(out, ' ', length);
      std::memcpy(out, s.data(), std::min({s.size(), length, text.characters}));
      break;
    }
    case blr_varying: {
      // The client takes a VARCHAR element as a text that ends at its zero byte, in the
      // room of the characters and the length word.
      // Characters from none to the column's length; in UTF8 every third one of two bytes.
      const size_t n = seed % (text.characters + 1);
      // `i` counts characters and `at` counts bytes. With room for 3 characters, seed 7 gives 7 %
      // 4 = 3 of them: "hi" and, in UTF8, the two-byte é because 7 + 2 divides by 3, so 4 bytes in
      // all.
      for (size_t i = 0, at = 0; i < n; ++i) {
        if (text.utf8 && (seed + i) % 3 == 0) {
          out[at++] = static_cast<char>(0xC3);
          out[at++] = static_cast<char>(0xA9);
        } else {
          out[at++] = static_cast<char>('a' + (seed + i) % 26);
        }
      }
      break;
    }
    case blr_cstring: {
      // At most length - 1 characters, so the last byte keeps the zero that ends the text.
      const size_t n = seed % length;
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>('a' + (seed + i) % 26);
      break;
    }
    case blr_sql_date: {
      const int32_t v = static_cast<int32_t>(40000 + seed * 17 % 20000);
      std::memcpy(out, &v, 4);
      break;
    }
    case blr_sql_time:
    case kBlrTimeTz: {
      // Times count ten-thousandths of a second, and a day has 24 * 3600 * 10000 = 864000000 of
      // them, so the remainder is always a time within one day.
      const uint32_t v = static_cast<uint32_t>(seed * 12345679ull % 864000000ull);
      std::memcpy(out, &v, 4);
      if (desc.array_desc_dtype == kBlrTimeTz) {
        const uint16_t zone = static_cast<uint16_t>(65535 - seed % 3);  // UTC and its neighbours
        std::memcpy(out + 4, &zone, 2);
      }
      break;
    }
    case blr_timestamp:
    case kBlrTimestampTz: {
      const int32_t day = static_cast<int32_t>(40000 + seed * 17 % 20000);
      const uint32_t time = static_cast<uint32_t>(seed * 12345679ull % 864000000ull);
      std::memcpy(out, &day, 4);
      std::memcpy(out + 4, &time, 4);
      if (desc.array_desc_dtype == kBlrTimestampTz) {
        const uint16_t zone = static_cast<uint16_t>(65535 - seed % 3);
        std::memcpy(out + 8, &zone, 2);
      }
      break;
    }
    case blr_bool: out[0] = static_cast<char>(seed % 2); break;
    case kBlrDecfloat16:
    case kBlrDecfloat34: {
      // Two digits below 8 in the last declet of the coefficient, exponent 0, and the sign.
      const uint64_t digits = (seed % 8) << 4 | (seed / 8) % 8;
      const uint64_t sign = negative ? uint64_t{1} << 63 : 0;
      if (desc.array_desc_dtype == kBlrDecfloat16) {
        const uint64_t v = sign | 0x2238000000000000ull | digits;
        std::memcpy(out, &v, 8);
      } else {
        const uint64_t high = sign | 0x2208000000000000ull;
        // The low half goes first, as for the 128-bit integer, so the digits stand in front of the
        // half with sign and exponent.
        std::memcpy(out, &digits, 8);
        std::memcpy(out + 8, &high, 8);
      }
      break;
    }
    default:
      std::fprintf(stderr, "no values of element type %d are generated\n", desc.array_desc_dtype);
      std::exit(1);
  }
}

// Gives the text that Dump prints for one element, read in the same memory layout that Generate
// writes.
std::string Element(const ISC_ARRAY_DESC& desc, const char* p) {
  char text[64];
  switch (desc.array_desc_dtype) {
    case blr_short: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return std::to_string(v);
    }
    case blr_long:
    case blr_sql_date: {
      int32_t v;
      std::memcpy(&v, p, 4);
      return std::to_string(v);
    }
    case blr_int64: {
      int64_t v;
      std::memcpy(&v, p, 8);
      return std::to_string(v);
    }
    case blr_float: {
      float v;
      std::memcpy(&v, p, 4);
      // Nine significant digits tell any two floats apart, and the 17 used for doubles do the
      // same, so different values never print alike.
      std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
      return text;
    }
    case blr_double: {
      double v;
      std::memcpy(&v, p, 8);
      std::snprintf(text, sizeof text, "%.17g", v);
      return text;
    }
    case blr_bool: return p[0] != 0 ? "TRUE" : "FALSE";
    case blr_text:
    case blr_varying:
    case blr_cstring: {
      size_t n = desc.array_desc_length;
      // A CHAR prints with its padding, while the other two stop at their zero byte; the element
      // size bounds the search when no zero is found.
      if (desc.array_desc_dtype != blr_text) n = strnlen(p, ElementSize(desc));
      std::string s = "'";
      for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        // Escaping the quote and the backslash keeps the text unambiguous, and escaping line
        // breaks keeps each row on one line. An é in UTF8 prints as \xc3\xa9.
        if (c < 32 || c > 126 || c == '\'' || c == '\\') {
          std::snprintf(text, sizeof text, "\\x%02x", c);
          s += text;
        } else {
          s += static_cast<char>(c);
        }
      }
      return s + "'";
    }
    default: {
      // Every other type as its bytes: times, timestamps, zones, 128-bit and decimal floats.
      std::string s = "0x";
      for (size_t i = 0; i < desc.array_desc_length; ++i) {
        std::snprintf(text, sizeof text, "%02x", static_cast<unsigned char>(p[i]));
        s += text;
      }
      return s;
    }
  }
}

// Looks up the column's underlying field in the catalog. The field length stands in where no
// character length is stored, and a column that is not found leaves the shape at zero characters
// and not UTF8.
TextShape TextOf(const std::string& table, const std::string& column) {
  TextShape shape;
  Query query;
  query.Open("SELECT COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH), COALESCE(F.RDB$CHARACTER_SET_ID, 0) "
             "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
             "WHERE RF.RDB$RELATION_NAME = " + Literal(table) + " AND RF.RDB$FIELD_NAME = " + Literal(column));
  if (query.Fetch()) {
    int16_t characters = 0, charset = 0;
    std::memcpy(&characters, query.out()->sqlvar[0].sqldata, 2);
    std::memcpy(&charset, query.out()->sqlvar[1].sqldata, 2);
    shape.characters = static_cast<size_t>(characters);
    // 4 is the id of UTF8 among Firebird's character sets.
    shape.utf8 = charset == 4;
  }
  query.Close();
  return shape;
}

int Fill(const std::string& table, const std::string& column, const std::string& id, const char* slice) {
  ISC_ARRAY_DESC desc = Bounds(table, column);
  const TextShape text = TextOf(table, column);
  // Keeps the declared bounds before a slice narrows `desc`, because an element's place is always
  // counted in the whole array.
  const ISC_ARRAY_DESC whole = desc;
  if (slice != nullptr) {
    const char* p = slice;
    // For "2:3,1:1" the first pass reads 2, steps over the colon, reads 3 and skips the comma; the
    // second pass reads 1 and 1. A missing colon returns 2 before anything is written, and main
    // still closes the transaction.
    for (int d = 0; d < desc.array_desc_dimensions; ++d) {
      char* end = nullptr;
      desc.array_desc_bounds[d].array_bound_lower = static_cast<short>(std::strtol(p, &end, 10));
      if (*end != ':') return std::fprintf(stderr, "bad slice %s\n", slice), 2;
      desc.array_desc_bounds[d].array_bound_upper = static_cast<short>(std::strtol(end + 1, &end, 10));
      p = *end == ',' ? end + 1 : end;
    }
  }
  const size_t count = Count(desc);
  std::vector<char> buffer(count * ElementSize(desc));
  // Each element's seed: the row's id and its place in the whole array, so that a value
  // says where it belongs.
  std::vector<int> at(static_cast<size_t>(desc.array_desc_dimensions));
  for (int d = 0; d < desc.array_desc_dimensions; ++d) at[static_cast<size_t>(d)] = desc.array_desc_bounds[d].array_bound_lower;
  for (size_t e = 0; e < count; ++e) {
    uint64_t place = 0;
    for (int d = 0; d < desc.array_desc_dimensions; ++d) {
      const ISC_ARRAY_BOUND& b = whole.array_desc_bounds[d];
      // Row-major place, last dimension fastest. In an array [1:2, 1:3], element (2,1) has place 1
      // * 3 + 0 = 3, and in the row with ID 3 its seed is 3 * 1000 + 3 + 1 = 3004, whether or not
      // a slice is given.
      place = place * static_cast<uint64_t>(b.array_bound_upper - b.array_bound_lower + 1) +
              static_cast<uint64_t>(at[static_cast<size_t>(d)] - b.array_bound_lower);
    }
    Generate(desc, text, std::strtoull(id.c_str(), nullptr, 10) * 1000 + place + 1, buffer.data() + e * ElementSize(desc));
    // Steps to the next element like an odometer: the last index moves first, and one that passes
    // its upper bound returns to the lower bound and carries to the dimension before it. The
    // buffer has to follow this order because the client reads slices that way.
    for (int d = desc.array_desc_dimensions - 1; d >= 0; --d) {
      if (++at[static_cast<size_t>(d)] <= desc.array_desc_bounds[d].array_bound_upper) break;
      at[static_cast<size_t>(d)] = desc.array_desc_bounds[d].array_bound_lower;
    }
  }
  // A zero id asks the client for a new array and receives that array's id. The row refers to it
  // only once the UPDATE below has stored this id in the column.
  ISC_QUAD array{};
  ISC_LONG length = static_cast<ISC_LONG>(buffer.size());
  client->putSlice(status, &db, &tr, &array, &desc, buffer.data(), &length);
  Check("isc_array_put_slice");
  std::vector<char> area(XSQLDA_LENGTH(1), 0);
  XSQLDA* in = reinterpret_cast<XSQLDA*>(area.data());
  in->version = SQLDA_VERSION1;
  in->sqln = in->sqld = 1;
  short notNull = 0;
  // The added 1 marks the parameter as nullable, so the indicator is used; its value 0 says that a
  // value is present.
  in->sqlvar[0].sqltype = SQL_ARRAY + 1;
  in->sqlvar[0].sqllen = sizeof array;
  in->sqlvar[0].sqldata = reinterpret_cast<char*>(&array);
  in->sqlvar[0].sqlind = &notNull;
  Query update;
  update.Open("UPDATE " + Quoted(table) + " SET " + Quoted(column) + " = ? WHERE ID = " + id, in);
  update.Close();
  return 0;
}

int Dump() {
  struct Column {
    std::string table, name;
  };
  std::vector<Column> columns;
  Query catalog;
  // Leaves out system tables and views. The names are trimmed because the catalog pads them with
  // blanks, and the ordering puts the columns of one table next to each other, which the grouping
  // loop below depends on.
  catalog.Open(
      "SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME) "
      "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
      "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
      "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL AND F.RDB$DIMENSIONS > 0 "
      "ORDER BY RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME");
  while (catalog.Fetch()) columns.push_back({catalog.Text(0), catalog.Text(1)});
  catalog.Close();
  for (size_t first = 0; first < columns.size();) {
    size_t end = first;
    std::string select;
    std::vector<ISC_ARRAY_DESC> descs;
    // Advances `end` to the first column of another table, so one SELECT fetches all arrays of a
    // table and `descs` lines up with its output columns.
    for (; end < columns.size() && columns[end].table == columns[first].table; ++end) {
      select += (select.empty() ? "" : ", ") + Quoted(columns[end].name);
      descs.push_back(Bounds(columns[end].table, columns[end].name));
    }
    const std::string table = columns[first].table;
    const size_t count = end - first;
    // Points into `columns`, which no longer grows once the catalog has been read.
    const Column* names = &columns[first];
    first = end;
    if (count > 64) continue;
    Query rows;
    rows.Open("SELECT " + select + " FROM " + Quoted(table));
    std::vector<std::string> lines;
    while (rows.Fetch()) {
      std::string line = table + ":";
      for (size_t a = 0; a < count; ++a) {
        const int i = static_cast<int>(a);
        line += (a == 0 ? " " : " | ") + names[a].name + ":";
        // Tested before the id is read, since a null column has no array to fetch.
        if (rows.nulls[a] != 0) {
          line += " NULL";
          continue;
        }
        ISC_QUAD id;
        // The column itself holds only the eight-byte id of its array; the elements come from the
        // separate slice call, here with the full declared bounds.
        std::memcpy(&id, rows.out()->sqlvar[i].sqldata, sizeof id);
        const ISC_ARRAY_DESC& desc = descs[a];
        std::vector<char> buffer(Count(desc) * ElementSize(desc));
        ISC_LONG length = static_cast<ISC_LONG>(buffer.size());
        client->getSlice(status, &db, &tr, &id, &desc, buffer.data(), &length);
        Check("isc_array_get_slice");
        for (size_t e = 0; e < Count(desc); ++e) line += " " + Element(desc, buffer.data() + e * ElementSize(desc));
      }
      lines.push_back(line);
    }
    rows.Close();
    // In the order of their values, so that the rows of two databases compare whatever
    // order each reads them in.
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool fill = argc >= 6 && argc <= 7 && std::strcmp(argv[1], "fill") == 0;
  const bool dump = argc == 3 && std::strcmp(argv[1], "dump") == 0;
  if (!fill && !dump) {
    std::fprintf(stderr,
                 "usage: %s fill DB TABLE COLUMN ID [LOWER:UPPER,...]\n"
                 "       %s dump DB\n",
                 argv[0], argv[0]);
    return 2;
  }
  // The order matters from here on: load the library, look up its functions, attach, work, then
  // finish. Usage and load errors return 2, while a failed client call exits with 1 from Check.
  if (!testclient::Load()) return 2;
  Client entries;
  client = &entries;
  Attach(argv[2]);
  const int result = fill ? Fill(argv[3], argv[4], argv[5], argc == 7 ? argv[6] : nullptr) : Dump();
  Finish();
  return result;
}
