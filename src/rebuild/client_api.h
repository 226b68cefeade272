// The few types, constants and entry points of the engine's client interface that the
// rebuild uses. The client library is loaded at run time, so its header is not needed:
// these declarations follow its published C interface (handles, status vectors, the
// XSQLDA of bound values, parameter-block tags) and, for the batches of rows that
// Firebird 4 and later take, the few objects of its object interface that a batch needs.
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
constexpr int16_t kSqlVarying = 448;
constexpr int16_t kSqlText = 452;
constexpr int16_t kSqlDouble = 480;
constexpr int16_t kSqlFloat = 482;
constexpr int16_t kSqlTimestamp = 510;
constexpr int16_t kSqlBlob = 520;
constexpr int16_t kSqlTime = 560;
constexpr int16_t kSqlDate = 570;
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
constexpr char kDpbSetDbSqlDialect = 65;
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
constexpr char kTpbNoAutoUndo = 20;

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
// Compiled requests: a request of the engine's own language compiled once, started in
// a transaction, and sent one message at a time.
using CompileRequest = Status(QYV_CLIENT_CALL*)(Status*, Handle*, Handle*, short, const char*);
using StartRequest = Status(QYV_CLIENT_CALL*)(Status*, Handle*, Handle*, short);
using Send = Status(QYV_CLIENT_CALL*)(Status*, Handle*, short, short, const void*, short);
using UnwindRequest = Status(QYV_CLIENT_CALL*)(Status*, Handle*, short);
using ReleaseRequest = Status(QYV_CLIENT_CALL*)(Status*, Handle*);
// An array column's shape, as the client's array calls take it: the element type (a BLR
// type code), scale and length (the characters of a text), the column, the bounds.
struct ArrayBound {
  short lower;
  short upper;
};
struct ArrayDesc {
  unsigned char dtype;
  signed char scale;
  unsigned short length;
  char fieldName[32];
  char relationName[32];
  short dimensions;
  short flags;
  ArrayBound bounds[16];
};
constexpr int16_t kSqlArray = 540;
using ArrayLookupBounds = Status(QYV_CLIENT_CALL*)(Status*, Handle*, Handle*, const char*, const char*,
                                                   ArrayDesc*);
using ArrayPutSlice = Status(QYV_CLIENT_CALL*)(Status*, Handle*, Handle*, Quad*, const ArrayDesc*, void*,
                                               int32_t*);
using DatabaseInfo = Status(QYV_CLIENT_CALL*)(Status*, Handle*, short, const char*, short, char*);
using Interpret = int32_t(QYV_CLIENT_CALL*)(char*, unsigned int, const Status**);
using SqlState = void(QYV_CLIENT_CALL*)(char*, const Status*);  // 5 characters and a NUL

// The object interface (Firebird 4 and later). An object is a pointer to its table of
// entries behind one unused pointer; the table starts with an unused pointer and the
// table's version, then the entries of each interface it derives from, in order. An
// entry that a later version added may be called only when the version says it is there.
#if defined(_WIN32) && !defined(_WIN64)
#define QYV_OBJECT_CALL __cdecl
#else
#define QYV_OBJECT_CALL
#endif

template <typename Table>
struct Object {
  void* unused;
  const Table* table;
  uintptr_t version() const { return table->version; }
};

struct TableHead {
  void* unused;
  uintptr_t version;
};

struct ObjectStatus;
struct Master;
struct MetadataBuilder;
struct MessageMetadata;
struct ObjectStatement;
struct ObjectTransaction;
struct Batch;
struct BatchCompletionState;

struct ObjectStatusTable : TableHead {
  void(QYV_OBJECT_CALL* dispose)(ObjectStatus*);
  void(QYV_OBJECT_CALL* init)(ObjectStatus*);
  unsigned(QYV_OBJECT_CALL* getState)(const ObjectStatus*);
  void(QYV_OBJECT_CALL* setErrors2)(ObjectStatus*, unsigned, const intptr_t*);
  void(QYV_OBJECT_CALL* setWarnings2)(ObjectStatus*, unsigned, const intptr_t*);
  void(QYV_OBJECT_CALL* setErrors)(ObjectStatus*, const intptr_t*);
  void(QYV_OBJECT_CALL* setWarnings)(ObjectStatus*, const intptr_t*);
  const intptr_t*(QYV_OBJECT_CALL* getErrors)(const ObjectStatus*);
};
struct ObjectStatus : Object<ObjectStatusTable> {};
constexpr unsigned kStateErrors = 0x02;

struct MasterTable : TableHead {
  ObjectStatus*(QYV_OBJECT_CALL* getStatus)(Master*);
  void* getDispatcher;
  void* getPluginManager;
  void* getTimerControl;
  void* getDtc;
  void* registerAttachment;
  void* registerTransaction;
  MetadataBuilder*(QYV_OBJECT_CALL* getMetadataBuilder)(Master*, ObjectStatus*, unsigned);
};
struct Master : Object<MasterTable> {};

// The entries of every reference-counted object.
template <typename Self>
struct CountedTable : TableHead {
  void(QYV_OBJECT_CALL* addRef)(Self*);
  int(QYV_OBJECT_CALL* release)(Self*);
};

struct MetadataBuilderTable : CountedTable<MetadataBuilder> {
  void(QYV_OBJECT_CALL* setType)(MetadataBuilder*, ObjectStatus*, unsigned, unsigned);
  void(QYV_OBJECT_CALL* setSubType)(MetadataBuilder*, ObjectStatus*, unsigned, int);
  void(QYV_OBJECT_CALL* setLength)(MetadataBuilder*, ObjectStatus*, unsigned, unsigned);
  void(QYV_OBJECT_CALL* setCharSet)(MetadataBuilder*, ObjectStatus*, unsigned, unsigned);
  void(QYV_OBJECT_CALL* setScale)(MetadataBuilder*, ObjectStatus*, unsigned, int);
  void* truncate;
  void* moveNameToIndex;
  void* remove;
  void* addField;
  MessageMetadata*(QYV_OBJECT_CALL* getMetadata)(MetadataBuilder*, ObjectStatus*);
};
struct MetadataBuilder : Object<MetadataBuilderTable> {};

struct MessageMetadataTable : CountedTable<MessageMetadata> {
  void* getCount;
  void* getField;
  void* getRelation;
  void* getOwner;
  void* getAlias;
  void* getType;
  void* isNullable;
  void* getSubType;
  void* getLength;
  void* getScale;
  void* getCharSet;
  unsigned(QYV_OBJECT_CALL* getOffset)(MessageMetadata*, ObjectStatus*, unsigned);
  unsigned(QYV_OBJECT_CALL* getNullOffset)(MessageMetadata*, ObjectStatus*, unsigned);
  void* getBuilder;
  unsigned(QYV_OBJECT_CALL* getMessageLength)(MessageMetadata*, ObjectStatus*);
  // Version 4 and later:
  unsigned(QYV_OBJECT_CALL* getAlignment)(MessageMetadata*, ObjectStatus*);
  unsigned(QYV_OBJECT_CALL* getAlignedLength)(MessageMetadata*, ObjectStatus*);
};
struct MessageMetadata : Object<MessageMetadataTable> {};
constexpr uintptr_t kMetadataAlignedVersion = 4;

struct ObjectTransactionTable : CountedTable<ObjectTransaction> {};
struct ObjectTransaction : Object<ObjectTransactionTable> {};

struct ObjectStatementTable : CountedTable<ObjectStatement> {
  void* getInfo;
  void* getType;
  void* getPlan;
  void* getAffectedRecords;
  void* getInputMetadata;
  void* getOutputMetadata;
  ObjectTransaction*(QYV_OBJECT_CALL* execute)(ObjectStatement*, ObjectStatus*, ObjectTransaction*,
                                               MessageMetadata*, void*, MessageMetadata*, void*);
  void* openCursor;
  void* setCursorName;
  void* deprecatedFree;
  void* getFlags;
  // Version 4 and later:
  void* getTimeout;
  void* setTimeout;
  Batch*(QYV_OBJECT_CALL* createBatch)(ObjectStatement*, ObjectStatus*, MessageMetadata*, unsigned,
                                       const unsigned char*);
};
struct ObjectStatement : Object<ObjectStatementTable> {};
constexpr uintptr_t kStatementBatchVersion = 4;

struct BatchTable : CountedTable<Batch> {
  void(QYV_OBJECT_CALL* add)(Batch*, ObjectStatus*, unsigned, const void*);
  void* addBlob;
  void* appendBlobData;
  void* addBlobStream;
  void(QYV_OBJECT_CALL* registerBlob)(Batch*, ObjectStatus*, const Quad*, Quad*);
  BatchCompletionState*(QYV_OBJECT_CALL* execute)(Batch*, ObjectStatus*, ObjectTransaction*);
  void(QYV_OBJECT_CALL* cancel)(Batch*, ObjectStatus*);
  void* getBlobAlignment;
  void* getMetadata;
  void* setDefaultBpb;
  void(QYV_OBJECT_CALL* deprecatedClose)(Batch*, ObjectStatus*);
  // Version 4 and later (4.0.1); it releases the object as deprecatedClose does.
  void(QYV_OBJECT_CALL* close)(Batch*, ObjectStatus*);
};
struct Batch : Object<BatchTable> {};
constexpr uintptr_t kBatchCloseVersion = 4;

// The batch parameter block: its version, then (tag, 4-byte length, 4-byte value) items.
constexpr unsigned char kBatchVersion1 = 1;
constexpr unsigned char kBatchMultiError = 1;
constexpr unsigned char kBatchBufferBytes = 3;
constexpr unsigned char kBatchBlobPolicy = 4;
constexpr unsigned char kBatchDetailedErrors = 5;
constexpr unsigned char kBatchBlobIdsOfUser = 2;

struct BatchCompletionStateTable : TableHead {
  void(QYV_OBJECT_CALL* dispose)(BatchCompletionState*);
  unsigned(QYV_OBJECT_CALL* getSize)(BatchCompletionState*, ObjectStatus*);
  int(QYV_OBJECT_CALL* getState)(BatchCompletionState*, ObjectStatus*, unsigned);
  unsigned(QYV_OBJECT_CALL* findError)(BatchCompletionState*, ObjectStatus*, unsigned);
  void(QYV_OBJECT_CALL* getStatus)(BatchCompletionState*, ObjectStatus*, ObjectStatus*, unsigned);
};
struct BatchCompletionState : Object<BatchCompletionStateTable> {};
constexpr int kBatchRowFailed = -1;
constexpr unsigned kBatchNoMoreErrors = 0xFFFFFFFFu;

using GetMasterInterface = Master*(QYV_CLIENT_CALL*)();
// (status, &object, &handle): the object of a statement or transaction handle, referenced.
using GetObjectOfHandle = Status(QYV_CLIENT_CALL*)(Status*, void*, Handle*);

}  // namespace rebuild::api
