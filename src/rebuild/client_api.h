// The few types, constants and entry points of the engine's classic C client interface
// that the rebuild uses. The client library is loaded at run time, so its header is not
// needed: these declarations follow its published C interface (handles, status vectors,
// the XSQLDA of bound values, parameter-block tags).
#pragma once
#include <cstdint>

namespace rebuild::api {

// Handles are 32-bit numbers in 64-bit processes and pointers in 32-bit ones.
#if UINTPTR_MAX > 0xFFFFFFFFu
using Handle = unsigned int;
#else
using Handle = void*;
#endif

using Status = intptr_t;
constexpr int kStatusLength = 20;

// The calling convention of the interface: __stdcall on 32-bit Windows.
#if defined(_WIN32) && !defined(_WIN64)
#define QYV_CLIENT_CALL __stdcall
#else
#define QYV_CLIENT_CALL
#endif

struct Quad {
  int32_t high;
  uint32_t low;
};

// One bound value: its type, scale, subtype, length, data and null indicator.
struct SqlVar {
  int16_t sqltype;
  int16_t sqlscale;
  int16_t sqlsubtype;
  int16_t sqllen;
  char* sqldata;
  int16_t* sqlind;
  int16_t sqlname_length;
  char sqlname[32];
  int16_t relname_length;
  char relname[32];
  int16_t ownname_length;
  char ownname[32];
  int16_t aliasname_length;
  char aliasname[32];
};

// The descriptor area: a header followed by sqln SqlVar entries.
struct SqlDa {
  int16_t version;
  char sqldaid[8];
  int32_t sqldabc;
  int16_t sqln;
  int16_t sqld;
  SqlVar sqlvar[1];
};

constexpr int16_t kSqlDaVersion1 = 1;
constexpr unsigned short kDialect3 = 3;

// The types of SqlVar::sqltype that values are bound as; the lowest bit says the value
// may be null.
constexpr int16_t kSqlText = 452;
constexpr int16_t kSqlDouble = 480;
constexpr int16_t kSqlBlob = 520;
constexpr int16_t kSqlInt64 = 580;
constexpr int16_t kSqlBoolean = 32764;
// Types of Firebird 4 and later, described by their client libraries only.
constexpr int16_t kSqlInt128 = 32752;
constexpr int16_t kSqlTimestampTz = 32754;
constexpr int16_t kSqlTimeTz = 32756;
constexpr int16_t kSqlDecfloat16 = 32760;
constexpr int16_t kSqlDecfloat34 = 32762;
// Bytes of the zoned values: UTC time (after the day number) and zone id, padded.
constexpr int16_t kTimeTzLength = 8;
constexpr int16_t kTimestampTzLength = 12;
constexpr int16_t kSqlNullable = 1;

// Character set ids of text values.
constexpr int16_t kCharsetNone = 0;
constexpr int16_t kCharsetOctets = 1;

// Statement release options.
constexpr unsigned short kDsqlDrop = 2;

// Database parameter block.
constexpr char kDpbVersion1 = 1;
constexpr char kDpbPageSize = 4;
constexpr char kDpbForceWrite = 24;
constexpr char kDpbUserName = 28;
constexpr char kDpbPassword = 29;
constexpr char kDpbLcCtype = 48;
constexpr char kDpbSqlDialect = 63;
constexpr char kDpbSetDbCharset = 68;
constexpr char kDpbNoDbTriggers = 72;

// Database information items.
constexpr char kInfoEnd = 1;
constexpr char kInfoPageSize = 14;
constexpr char kInfoTruncated = 2;
constexpr char kInfoFirebirdVersion = 103;

// Transaction parameter block.
constexpr char kTpbVersion3 = 3;
constexpr char kTpbConcurrency = 2;
constexpr char kTpbWait = 6;
constexpr char kTpbWrite = 9;

using AttachDatabase = Status(QYV_CLIENT_CALL*)(Status*, short, const char*, Handle*, short,
                                                const char*);
using CreateDatabase = Status(QYV_CLIENT_CALL*)(Status*, short, const char*, Handle*, short,
                                                const char*, short);
using DetachDatabase = Status(QYV_CLIENT_CALL*)(Status*, Handle*);
using DropDatabase = Status(QYV_CLIENT_CALL*)(Status*, Handle*);
using StartTransaction = Status (*)(Status*, Handle*, short, ...);
using EndTransaction = Status(QYV_CLIENT_CALL*)(Status*, Handle*);
using AllocateStatement = Status(QYV_CLIENT_CALL*)(Status*, Handle*, Handle*);
using FreeStatement = Status(QYV_CLIENT_CALL*)(Status*, Handle*, unsigned short);
using Prepare = Status(QYV_CLIENT_CALL*)(Status*, Handle*, Handle*, unsigned short, const char*,
                                         unsigned short, SqlDa*);
using DescribeBind = Status(QYV_CLIENT_CALL*)(Status*, Handle*, unsigned short, SqlDa*);
using Execute = Status(QYV_CLIENT_CALL*)(Status*, Handle*, Handle*, unsigned short, const SqlDa*);
using ExecuteImmediate = Status(QYV_CLIENT_CALL*)(Status*, Handle*, Handle*, unsigned short,
                                                  const char*, unsigned short, const SqlDa*);
using CreateBlob2 = Status(QYV_CLIENT_CALL*)(Status*, Handle*, Handle*, Handle*, Quad*, short,
                                             const char*);
using PutSegment = Status(QYV_CLIENT_CALL*)(Status*, Handle*, unsigned short, const char*);
using CloseBlob = Status(QYV_CLIENT_CALL*)(Status*, Handle*);
using DatabaseInfo = Status(QYV_CLIENT_CALL*)(Status*, Handle*, short, const char*, short, char*);
using Interpret = int32_t(QYV_CLIENT_CALL*)(char*, unsigned int, const Status**);
using SqlState = void(QYV_CLIENT_CALL*)(char*, const Status*);  // 5 characters and a NUL

}  // namespace rebuild::api
