// On-disk layout of the database pages and records that the readers use, in one
// place. Every multi-byte value is little-endian. Offsets are in bytes from the start
// of the page (page structures) or of the record (record structures).
//
// Versions: "ODS 12" below means a Firebird database of on-disk structure 12 or
// later (OdsMajor >= 12, OdsType 0x80). Older versions keep the layout of the
// earlier engines where the two differ (header entries, generator values).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ods {

// ---------------------------------------------------------------------------
// Little-endian access. Readers never cast page bytes to wider types: pages come
// from a file and may hold anything at any alignment.
inline uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t Get64(const uint8_t* p) {
  return static_cast<uint64_t>(Get32(p)) | (static_cast<uint64_t>(Get32(p + 4)) << 32);
}
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// ---------------------------------------------------------------------------
// Page header: the first 16 bytes of every page.
//   0  1  page type (kPageType* below)
//   1  1  page flags
//   2  2  checksum (not verified)
//   4  4  generation: bumped on every write of the page
//   8  4  ODS 12: SCN of the page; older: reserved
//  12  4  ODS 12: the page's own database page number; older: reserved
constexpr size_t kPageTypeAt = 0;
constexpr size_t kPageFlagsAt = 1;
constexpr size_t kPageGenerationAt = 4;
constexpr size_t kPageNumberAt = 12;  // ODS 12 only
constexpr size_t kPageHeaderSize = 16;

constexpr uint8_t kPageTypeHeader = 1;
constexpr uint8_t kPageTypeInventory = 2;    // page inventory page
constexpr uint8_t kPageTypeTransactions = 3;  // transaction inventory page
constexpr uint8_t kPageTypePointer = 4;
constexpr uint8_t kPageTypeData = 5;
constexpr uint8_t kPageTypeIndexRoot = 6;
constexpr uint8_t kPageTypeIndex = 7;
constexpr uint8_t kPageTypeBlob = 8;
constexpr uint8_t kPageTypeGenerator = 9;
// InterBase ODS 15 and later: blob records sit on pages of type 12, laid out as data
// pages (sequence, relation, slots), listed per relation by pages of type 11, laid
// out as pointer pages. ODS 16 and later: type 14 lists data pages that hold only
// fragment tails and back versions.
constexpr uint8_t kPageTypeBlobPointer = 11;
constexpr uint8_t kPageTypeBlobRecords = 12;
constexpr uint8_t kPageTypeSecondaryList = 14;
// The page flag of those data pages (InterBase ODS 16 and later).
constexpr uint8_t kDataPageSecondaryInterBase16 = 0x20;

// Page sizes: every valid one is a non-zero multiple of 1024 that fits the 16-bit
// field of the header.
constexpr uint32_t kPageSizeUnit = 1024;

// The scan looks at this many bytes of each page (the page header plus the data or
// generator page fields that follow it).
constexpr size_t kScanHeaderSize = 32;

// ---------------------------------------------------------------------------
// Header page: page 0 of every database file (primary and continuation files).
//   16  2  page size in bytes
//   18  1  OdsMajor (the low byte of the 16-bit ODS version)
//   19  1  OdsType: 0x80 Firebird, 0 InterBase (the high byte of the ODS version)
//   40  2  the file's place in the chain of database files (0: the primary file)
//   42  2  flags (the backup state among them: ods/delta_file.h)
//   62  2  older versions: OdsMinor
//   64  2  ODS 12: OdsMinor
//   66  2  ODS 12 (and later engines): offset of the end of the entry area
//   96  .. older versions: first header entry
//  132  .. ODS 12: first header entry
//  128  .. ODS 13: first header entry (always a kind 10 entry of 16 bytes first: the
//          database's GUID)
// Header entries: kind (1 byte), length of the data (1 byte), the data. The list ends
// with an entry of kind 0 or at the end of the page.
constexpr size_t kHeaderPageSizeAt = 16;
constexpr size_t kHeaderOdsMajorAt = 18;
constexpr size_t kHeaderOdsTypeAt = 19;
constexpr size_t kHeaderSequenceAt = 40;
constexpr size_t kHeaderFlagsAt = 42;
constexpr size_t kHeaderOdsMinorAt = 62;
constexpr size_t kHeaderOdsMinorAt12 = 64;
constexpr size_t kHeaderEndAt12 = 66;
constexpr size_t kHeaderEntriesAt = 96;
constexpr size_t kHeaderEntriesAt12 = 132;
constexpr size_t kHeaderEntriesAt13 = 128;

// Page inventory pages: the first is page 1, the one of sequence s > 0 is page
// s x (pages per inventory page) - 1; each covers that many pages from s x (pages per
// inventory page), one bit per page (1: free). The bits start at byte 20 (Firebird 28
// from ODS 12: pip_min, pip_extent and pip_used come before them), so an inventory page
// covers (page size - that) x 8 pages.
constexpr uint32_t kFirstInventoryPage = 1;
constexpr size_t kInventoryBitsAt = 20;
constexpr size_t kInventoryBitsAt12 = 28;

constexpr uint8_t kOdsTypeFirebird = 0x80;
constexpr uint8_t kOdsTypeInterBase = 0;

constexpr uint8_t kHeaderEntryEnd = 0;
constexpr uint8_t kHeaderEntryRootFile = 1;
constexpr uint8_t kHeaderEntryFile = 2;      // name of the next (continuation) file
constexpr uint8_t kHeaderEntryLastPage = 3;  // 4 bytes: last database page of this file
// The same two entries in Firebird up to ODS 11 and in InterBase (kind 6 there is the
// sweep interval, the entry that real files hold first).
constexpr uint8_t kHeaderEntryFileOld = 3;
constexpr uint8_t kHeaderEntryLastPageOld = 4;
// Firebird versions up to this major use the older entry kinds.
constexpr uint8_t kLastOlderHeaderMajor = 11;

// InterBase ODS 16 and later: the header's transaction numbers are 8 bytes (oldest
// interesting 24, oldest active 32, next 40, oldest snapshot 48) and the entries start
// at 136.
constexpr size_t kHeaderEntriesAtInterBase16 = 136;
constexpr size_t kHeaderNextTransactionAtInterBase16 = 40;
// Older versions: 4-byte next transaction at 36.
constexpr size_t kHeaderNextTransactionAt = 36;

// InterBase's own line of versions: where each of its changes begins.
constexpr uint8_t kInterBaseOwnRecordCountMajor = 13;
constexpr uint8_t kInterBaseBlobPagesMajor = 15;
constexpr uint8_t kInterBaseLongHeaderMajor = 16;

// Relation ids: user relations start at 128 from ODS 10; before, after the system
// relations of the version.
constexpr uint8_t kOdsMajor8 = 8;
constexpr uint8_t kOdsMajor9 = 9;
constexpr uint16_t kFirstUserRelationOds8 = 31;
constexpr uint16_t kFirstUserRelationOds9 = 32;
constexpr uint16_t kFirstUserRelationOds10 = 128;
constexpr uint8_t kHeaderEntryDeltaFile = 6;  // name of the delta file of backup locks

// Name columns of the system tables: CHAR(31) UNICODE_FSS up to ODS 12, CHAR(63)
// UTF8 (252 bytes) from ODS 13; InterBase ODS 11 and later: 67 bytes.
constexpr uint16_t kNameLength = 31;
constexpr uint16_t kNameLengthInterBase11 = 67;
constexpr uint16_t kNameLength13 = 252;
constexpr uint8_t kCharsetUnicodeFss = 3;
constexpr uint8_t kCharsetUtf8 = 4;

// ---------------------------------------------------------------------------
// Pointer page (type 4): one link of a relation's chain of pages that list its data
// pages in sequence order.
//   16  4  sequence of the pointer page within its relation
//   20  4  next pointer page of the relation (0 at the end of the chain)
//   24  2  number of entries in use
//   26  2  relation id
//   32  4n data page numbers, indexed by data page sequence; 0 for a released page
constexpr size_t kPointerSequenceAt = 16;
constexpr size_t kPointerNextAt = 20;
constexpr size_t kPointerCountAt = 24;
constexpr size_t kPointerRelationAt = 26;
constexpr size_t kPointerPagesAt = 32;
constexpr size_t kPointerEntrySize = 4;

// ---------------------------------------------------------------------------
// Data page (type 5).
//   16  4  sequence of the page within its relation
//   20  2  relation id
//   22  2  number of slots
//   24  4n slot array: per slot the record's offset in the page (2 bytes) and its
//          stored length, header included (2 bytes); both 0 for an empty slot
constexpr size_t kDataSequenceAt = 16;
constexpr size_t kDataRelationAt = 20;
constexpr size_t kDataSlotCountAt = 22;
constexpr size_t kDataSlotsAt = 24;
constexpr size_t kSlotSize = 4;
constexpr size_t kSlotOffsetAt = 0;  // within a slot entry
constexpr size_t kSlotLengthAt = 2;

// The cursor visits at most pageSize / kSlotLimitDivisor slots of a page.
constexpr uint32_t kSlotLimitDivisor = 15;

// Records per data page, the unit of record numbers: record number = page sequence
// x records per page + slot. The engine's own count: the page minus its header with
// one slot, divided by a slot entry plus a record header.
constexpr uint32_t kRecordsPerPageHeader = 28;
constexpr uint32_t kRecordsPerPageUnit = 17;
// InterBase ODS 13 and later count 39 bytes per record (25 records on 1 KiB pages).
constexpr uint32_t kRecordsPerPageUnitInterBase13 = 39;

// ---------------------------------------------------------------------------
// Record header (13 bytes, 16 with a long transaction id in ODS 12).
//    0  4  transaction id (low 32 bits)
//    4  4  back-version page
//    8  2  back-version line
//   10  2  flags (kRecord* below; the low byte holds the kind of record)
//   12  1  format number of the record
//   13  .. compressed data of a plain record
// ODS 12 with kRecordLongTransaction: 14 2 high bits of the transaction id, data at 16.
constexpr size_t kRecTransactionAt = 0;
constexpr size_t kRecBackPageAt = 4;
constexpr size_t kRecBackLineAt = 8;
constexpr size_t kRecFlagsAt = 10;
constexpr size_t kRecFormatAt = 12;
constexpr size_t kRecHeaderSize = 13;
constexpr size_t kRecLongHeaderSize = 16;

// Head of a fragmented record, and a fragment with a continuation (22 bytes):
//   the 13 bytes above, 3 bytes padding (ODS 12: 14 2 high transaction bits), then
//   16  4  page of the next fragment
//   20  2  line (slot) of the next fragment on that page
//   22  .. compressed data
constexpr size_t kRecNextPageAt = 16;
constexpr size_t kRecNextLineAt = 20;
constexpr size_t kRecFragmentHeaderSize = 22;

// The cursor keeps this many bytes of the current head record.
constexpr size_t kRecordHeaderCopySize = 30;

// Flag bits (16-bit flags word at 10).
constexpr uint16_t kRecordDeleted = 0x01;
constexpr uint16_t kRecordChain = 0x02;       // back version
constexpr uint16_t kRecordFragment = 0x04;    // a fragment of a fragmented record
constexpr uint16_t kRecordIncomplete = 0x08;  // continues in another fragment
constexpr uint16_t kRecordBlob = 0x10;
constexpr uint16_t kRecordStreamBlob = 0x20;  // with kRecordBlob: stream blob
constexpr uint16_t kRecordDelta = 0x20;       // without kRecordBlob: back version as delta
constexpr uint16_t kRecordLarge = 0x40;       // blob on pages / big record
constexpr uint16_t kRecordDamaged = 0x80;
constexpr uint16_t kRecordLongTransaction = 0x400;  // ODS 12: 16-byte header
constexpr uint16_t kRecordNotPacked = 0x800;  // ODS 13.1: the data is stored as is

// Values of the low flag byte that hold a row: no delete stub, back version, fragment,
// blob or damaged record. A row may continue in fragments (kRecordIncomplete), be large
// and have a back version stored as a difference (kRecordDelta): an updated row longer
// than a page carries 0x68.
constexpr uint8_t kRowPlain = 0x00;
constexpr uint8_t kRowPlainDelta = 0x20;
constexpr uint8_t kRowFragmented = 0x08;
constexpr uint8_t kRowFragmentedDelta = 0x28;
constexpr uint8_t kRowFragmentedLarge = 0x48;
constexpr uint8_t kRowFragmentedLargeDelta = 0x68;
constexpr uint8_t kNotRowFlags = kRecordDeleted | kRecordChain | kRecordFragment | kRecordBlob | kRecordDamaged;
inline bool IsRowFlag(uint8_t flag) { return (flag & kNotRowFlags) == 0; }
inline bool IsFragmentedRowFlag(uint8_t flag) { return IsRowFlag(flag) && (flag & kRecordIncomplete) != 0; }

// Decoded rows never exceed this many bytes.
constexpr uint32_t kRecordCapacity = 0xFFFF;

// ---------------------------------------------------------------------------
// Blob record: a record of the relation with kRecordBlob in its flags. Not compressed.
//    0  4  lead page: first blob page
//    4  4  highest page sequence of the blob (pages - 1)
//    8  2  longest segment
//   10  2  flags (the record header's flags)
//   12  1  level: 0 data in the record, 1 page vector, 2 pointer pages
//   16  4  number of segments
//   20  4  total length of the data (segment length words excluded)
//   24  2  blob sub-type
//   26  1  character set
//   28  .. the data (level 0) or the page vector: 4-byte page numbers (levels 1, 2)
constexpr size_t kBlobLeadPageAt = 0;
constexpr size_t kBlobMaxSequenceAt = 4;
constexpr size_t kBlobMaxSegmentAt = 8;
constexpr size_t kBlobFlagsAt = 10;
constexpr size_t kBlobLevelAt = 12;
constexpr size_t kBlobSegmentCountAt = 16;
constexpr size_t kBlobLengthAt = 20;
constexpr size_t kBlobSubTypeAt = 24;
constexpr size_t kBlobCharsetAt = 26;
constexpr size_t kBlobDataAt = 28;
constexpr size_t kBlobHeaderSize = 28;

// Low flag byte of a blob record.
constexpr uint8_t kBlobSegmentedInRecord = 0x10;
constexpr uint8_t kBlobStreamInRecord = 0x30;
constexpr uint8_t kBlobSegmentedOnPages = 0x50;
constexpr uint8_t kBlobStreamOnPages = 0x70;

// Blob page (type 8): a data page of a blob, or a pointer page of a level-2 blob.
//   16  4  lead page of the blob
//   20  4  sequence of the page within the blob
//   24  2  bytes used on the page from offset 28
//   26  2  padding
//   28  .. data pages: the blob's bytes (segmented blobs: 2-byte length words and
//          segment bytes); pointer pages: 4-byte page numbers of data pages
constexpr size_t kBlobPageLeadAt = 16;
constexpr size_t kBlobPageSequenceAt = 20;
constexpr size_t kBlobPageLengthAt = 24;
constexpr size_t kBlobPageDataAt = 28;

// A segment: 2-byte length, then that many bytes.
constexpr size_t kSegmentLengthSize = 2;

// ---------------------------------------------------------------------------
// Stored field descriptor of a record format (RDB$FORMATS.RDB$DESCRIPTOR).
// 12-byte form:
//    0  1  internal data type
//    1  1  scale (signed)
//    2  2  length in bytes
//    4  2  sub-type (signed)
//    6  2  flags
//    8  4  offset of the value from the start of the record
// ODS 12 blobs start with a 2-byte descriptor count; the descriptors follow from
// byte 2. After them comes the default area: a 2-byte count of stored defaults, then
// each default packed without alignment as
//    0  2  field id
//    2 12  descriptor of the value (its offset 0)
//   14  .. the value, descriptor length bytes
// (the defaults of NOT NULL fields that have a DEFAULT, for rows written before the
// field was added; a VARCHAR default is stored as a text of its actual length).
// InterBase ODS 11 and later store 16-byte descriptors:
//    1 type, 2 scale, 4-5 length, 8-9 sub-type, 10-11 flags, 12-15 offset.
constexpr size_t kDescriptorSize = 12;
constexpr size_t kDescTypeAt = 0;
constexpr size_t kDescScaleAt = 1;
constexpr size_t kDescLengthAt = 2;
constexpr size_t kDescSubTypeAt = 4;
constexpr size_t kDescFlagsAt = 6;
constexpr size_t kDescOffsetAt = 8;
constexpr size_t kFormatCountSize = 2;  // ODS 12 count in front of the descriptors
constexpr size_t kDefaultCountSize = 2;  // ODS 12 count in front of the defaults
constexpr size_t kDefaultFieldIdSize = 2;  // in front of each default's descriptor

// Internal data types of stored descriptors (byte 0). Codes 1-19 are common to every
// version; 20 and 21 are Firebird's. Each code used here was checked against formats
// that Firebird 3 wrote; cstring, quad, d_float and dbkey do not occur in its tables.
constexpr uint8_t kDtypeUnknown = 0;  // no such field in the format (a dropped column)
constexpr uint8_t kDtypeText = 1;
constexpr uint8_t kDtypeCstring = 2;
constexpr uint8_t kDtypeVarying = 3;  // length includes the 2-byte length word
constexpr uint8_t kDtypeShort = 8;
constexpr uint8_t kDtypeLong = 9;
constexpr uint8_t kDtypeQuad = 10;
constexpr uint8_t kDtypeReal = 11;
constexpr uint8_t kDtypeDouble = 12;
constexpr uint8_t kDtypeDFloat = 13;
constexpr uint8_t kDtypeSqlDate = 14;
constexpr uint8_t kDtypeSqlTime = 15;
constexpr uint8_t kDtypeTimestamp = 16;
constexpr uint8_t kDtypeBlob = 17;  // scale holds the character set of a text blob
constexpr uint8_t kDtypeArray = 18;
constexpr uint8_t kDtypeInt64 = 19;
constexpr uint8_t kDtypeDbkey = 20;
constexpr uint8_t kDtypeBoolean = 21;
// InterBase 7 and later store BOOLEAN as this type, 2 bytes (Firebird's dbkey code).
constexpr uint8_t kDtypeBooleanInterBase = 20;
// Firebird 4 (ODS 13), each aligned to 8 in a record:
//   22 DECFLOAT(16): 8 bytes, IEEE 754 decimal64 (densely packed decimal), one
//      little-endian word
//   23 DECFLOAT(34): 16 bytes, decimal128, one little-endian 128-bit word
//   24 INT128: 16 bytes, little-endian two's complement
//   25 TIME WITH TIME ZONE: 4 UTC time in 1/10000 s, 2 zone id, 2 padding
//   26 TIMESTAMP WITH TIME ZONE: 4 date, 4 UTC time, 2 zone id, 2 padding
constexpr uint8_t kDtypeDecfloat16 = 22;
constexpr uint8_t kDtypeDecfloat34 = 23;
constexpr uint8_t kDtypeInt128 = 24;
constexpr uint8_t kDtypeTimeTz = 25;
constexpr uint8_t kDtypeTimestampTz = 26;
constexpr size_t kTimeTzZoneAt = 4;       // in a TIME WITH TIME ZONE value
constexpr size_t kTimestampTzZoneAt = 8;  // in a TIMESTAMP WITH TIME ZONE value

// Zone ids of the values with time zone: a fixed offset is kZoneOffsetBase + minutes
// (-14:00 to +14:00); higher ids name regions, the highest (65535) is GMT.
constexpr uint16_t kZoneOffsetBase = 1439;
constexpr int kZoneOffsetLimit = 14 * 60;

constexpr size_t kWideDescriptorSize = 16;
constexpr size_t kWideDescTypeAt = 1;
constexpr size_t kWideDescScaleAt = 2;
constexpr size_t kWideDescLengthAt = 4;
constexpr size_t kWideDescSubTypeAt = 8;
constexpr size_t kWideDescFlagsAt = 10;
constexpr size_t kWideDescOffsetAt = 12;

// ---------------------------------------------------------------------------
// Generator page (type 9).
//   16  4  sequence of the generator page
//   20  4  unused (the scan takes its low 16 bits as the page's key)
//   24  .. ODS 12: 8-byte generator values
//   32  .. older versions: 8-byte generator values
constexpr size_t kGeneratorSequenceAt = 16;
constexpr size_t kGeneratorKeyAt = 20;
constexpr size_t kGeneratorValuesAt12 = 24;
constexpr size_t kGeneratorValuesAt = 32;
constexpr size_t kGeneratorValueSize = 8;

// ---------------------------------------------------------------------------
// Blob id as stored in a row (8 bytes):
//    0  2  relation id
//    2  1  ODS 11 and later: bits 32-39 of the record number (0 in older versions)
//    3  1  reserved
//    4  4  record number (low 32 bits) of the blob record within the relation
constexpr size_t kBlobIdSize = 8;
constexpr size_t kBlobIdRelationAt = 0;
constexpr size_t kBlobIdNumberHighAt = 2;
constexpr size_t kBlobIdNumberAt = 4;

}  // namespace ods
