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
//   InterBase (type 0): the older Firebird rules, with 67-byte names and 16-byte
//     descriptors from ODS 11.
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
  // True when the entries are walked by kind; false when the first entry names the
  // next file whatever its kind (its length at 97, its data at 98).
  bool headerEntriesByKind = false;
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
};

// The description of a version as stated in a header.
OdsVersion DescribeOds(uint8_t major, uint8_t type, uint16_t minor = 0);

// The description of the run's version (OdsMajor, OdsType, OdsMinor of the run state),
// made again only when those change.
const OdsVersion& CurrentOds();

// "ODS 13.1 type 80", for log lines.
void FormatOdsVersion(const OdsVersion& version, char* out, size_t size);

}  // namespace ods
