// One description of what differs between the on-disk structure versions, made once
// from the version the header states (major, type, minor). Readers consult it instead
// of testing version numbers themselves, so a new version is one more case here.
//
// Versions described:
//   Firebird (type 0x80) ODS 8-11: entries at 96, the first one names the next file;
//     31-byte names; generator values at 32; descriptors from byte 0 of a format.
//   Firebird ODS 12 (Firebird 3): entries walked by kind from 132 to the end offset
//     at 66; pages store their own number at 12; long transaction ids in record
//     headers; generator values at 24; counted descriptors; system tables laid out by
//     the engine's alignment.
//   Firebird ODS 13.0 (Firebird 4): ODS 12 with entries from 128 and UTF8 names of
//     252 bytes in the catalog.
//   Firebird ODS 13.1 and later minors (Firebird 5): ODS 13.0 with two more run
//     controls in record compression and records stored unpacked (flag 0x800).
//   Firebird ODS 8-11 and InterBase: header entries walked by kind from 96, the next
//     file and the last page being kinds 3 and 4 (the first entry is usually the sweep
//     interval, kind 6, not a file name). Before ODS 10 the system relations end
//     below 128: user relations start at 31 (ODS 8) and 32 (ODS 9), and the system
//     flags decide.
//   InterBase (type 0): the older Firebird rules, with 67-byte names and 16-byte
//     descriptors from ODS 11. InterBase's ODS 12 and later are its own line, not
//     Firebird's: from ODS 13, 39 bytes per record in the count of records per page
//     (25 on 1 KiB pages) and later formats of the system tables stored in
//     RDB$FORMATS; from ODS 15, blob records on pages of type 12 listed by pages of
//     type 11; from ODS 16, header entries from 136, 64-bit transaction numbers in
//     the header (oldest interesting 24, oldest active 32, next 40, oldest snapshot
//     48), data pages flagged 0x20 that hold only fragment tails and back versions
//     (listed by pages of type 14, outside the relation's page sequence) and record
//     flag 0x2000 on most records (its meaning unknown; records read as without it).
//     InterBase 7 and later (ODS 11) store BOOLEAN as type 20 of 2 bytes.
// Other readers build on these fields: a new difference is a new field (with the value
// of the versions described so far as its default), never a renamed one.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ods {

// How stored records are run-length compressed.
enum class Compression : uint8_t {
  // A control byte c of 0..127 is followed by c literal bytes; 128..255 by one byte
  // repeated 256 - c times.
  kClassic,
  // kClassic, but control -1 is followed by a 2-byte run length and the byte, -2 by
  // a 4-byte run length and the byte; a control 0 is padding.
  kLongRuns,
};

// How RDB$FORMATS.RDB$DESCRIPTOR holds its field descriptors.
enum class DescriptorForm : uint8_t {
  kPlain,    // 12-byte descriptors from byte 0, as many as the blob holds
  kCounted,  // a 2-byte count, 12-byte descriptors from byte 2, then the defaults
  kWide,     // 16-byte descriptors from byte 0
};

// How the built-in system-table layouts place their columns.
enum class SystemLayoutRule : uint8_t {
  kColumnRules,      // the per-column alignment rules of the older engines
  kEngineAlignment,  // each value aligned to its own size, as the engine's formats
};

struct OdsVersion {
  uint8_t major = 0;
  uint8_t type = 0;
  uint16_t minor = 0;
  bool firebird = false;  // type 0x80
  // True when this system knows the family and major (see KnownOdsVersion).
  bool known = false;
  // True when the minor is above the highest one described for this major: read by
  // the rules of the highest described one.
  bool newerMinor = false;

  // Header page.
  size_t headerMinorAt = 62;     // 16-bit minor version
  size_t headerEntriesAt = 96;   // first header entry
  size_t headerEndAt = 0;        // 16-bit end of the entry area; 0 when not stored
  uint8_t fileEntryKind = 2;      // name of the next (continuation) file
  uint8_t lastPageEntryKind = 3;  // 4 bytes: last database page of this file

  // Pages and records.
  bool pagesOwnNumbers = false;   // every page stores its database page number at 12
  bool longTransactions = false;  // record headers may carry 16 more transaction bits
  Compression compression = Compression::kClassic;
  uint16_t unpackedRecordFlag = 0;  // record flag of a record stored as is; 0: none
  size_t generatorValuesAt = 32;    // first 8-byte value of a generator page
  DescriptorForm descriptorForm = DescriptorForm::kPlain;
  bool booleanType = false;  // storage type 21 (BOOLEAN) exists

  // System catalog.
  uint16_t nameLength = 31;  // bytes of a CHAR name column of the system tables
  uint8_t nameCharset = 3;   // character set of those names: 3 UNICODE_FSS, 4 UTF8
  SystemLayoutRule systemLayout = SystemLayoutRule::kColumnRules;
  bool blobAlign8 = false;  // built-in layouts align blob ids to 8 (kColumnRules)
  // The null area of a system table's records is sized by the field count that the
  // catalog states (so appended columns move every value behind it).
  bool nullAreaByFieldCount = false;
  // The catalog is ODS 13's: 252-byte names, wider texts, UTF8 text blobs, the
  // types of Firebird 4 and the engine's own package and publication.
  bool catalog13 = false;
  uint16_t firstUserRelation = 128;  // lowest relation id of a user table

  // Records per data page, the unit of record numbers (blob ids): (page size -
  // recordsPerPageHeader) / recordsPerPageUnit.
  uint32_t recordsPerPageHeader = 28;
  uint32_t recordsPerPageUnit = 17;
  // Blob records sit on pages of their own (kPageTypeBlobRecords), not among the rows.
  bool blobRecordPages = false;
  // RDB$FORMATS holds the later formats of the system tables, whose rows of those
  // formats are laid out by them (an 8-byte null area once a table has more than 32
  // fields, values moved with it).
  bool systemFormatsStored = false;
  // Data pages with this page flag hold only fragment tails and back versions and are
  // not part of their relation's page sequence (0: none beside the orphan flag).
  uint8_t secondaryDataPageFlag = 0;
  // Header: transaction numbers of 8 bytes (false: 4) and where the next one is.
  bool longHeaderTransactions = false;
  size_t headerNextTransactionAt = 36;  // kHeaderNextTransactionAt
  // The version's own storage type of BOOLEAN in stored formats, read as type 21
  // (InterBase 7 and later: 20, 2 bytes); 0 when it has none of its own.
  uint8_t booleanStorageType = 0;
};

// The description of a version as stated in a header.
OdsVersion DescribeOds(uint8_t major, uint8_t type, uint16_t minor = 0);

// The description of the run's version (OdsMajor, OdsType, OdsMinor of the run state),
// made again only when those change.
const OdsVersion& CurrentOds();

// "ODS 13.1 type 80", for log lines.
void FormatOdsVersion(const OdsVersion& version, char* out, size_t size);

}  // namespace ods
