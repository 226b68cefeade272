// Parsing the header page of a database file: page size, on-disk structure version
// and the entries that chain the continuation files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace ods {

// True when the header entries start at offset 132 (Firebird ODS 12); older versions
// start them at 96, ODS 13 at 128 (see OdsVersion::headerEntriesAt).
bool HeaderEntriesAt132(uint8_t odsMajor, uint8_t odsType);

// What the system reads from one header page.
struct HeaderPage {
  uint16_t pageSize = 0;
  uint8_t odsMajor = 0;
  uint8_t odsType = 0;
  uint16_t odsMinor = 0;
  // Name of the next file of the chain (8-bit text as stored); empty when none.
  std::string continuationName;
  // The last database page that this file holds (kind 3 entry), when present.
  bool hasLastPage = false;
  uint32_t lastPage = 0;
  // The header flags (offset 42); they hold the backup state (ods/delta_file.h).
  uint16_t flags = 0;
  // Name of the delta file that the database was given for backup locks (kind 6
  // entry, 8-bit text as stored); empty when none: the default name is used.
  std::string deltaName;
};

// Reads the header page `page` of `size` bytes (at least the part up to the entry
// area; fewer bytes are read as zero). The layout of the entries is chosen by the
// given version (the run's OdsMajor/OdsType, see OdsVersion): ODS 12 and later walk the
// entries from 132 (ODS 13: 128) up to the end offset at 66 and takes the first kind 2 entry as the continuation name and
// the first kind 3 entry as the last page; older versions take the name from the
// first entry at 96 whatever its kind, and a kind 3 entry of the list when present.
// Every entry is checked against the page bounds; a damaged list ends the walk.
HeaderPage ParseHeaderPage(const uint8_t* page, size_t size, uint8_t odsMajor, uint8_t odsType);

// True when a sound header page of `version` says the database is of SQL dialect 1: its
// dialect-3 flag (0x100 of the flags up to Firebird ODS 11 and in InterBase up to ODS 15,
// 0x10 from Firebird ODS 12; measured) is clear. False for a page that is no header page
// and for InterBase ODS 16 and later, whose flags are kept elsewhere.
struct OdsVersion;
bool HeaderSaysDialect1(const uint8_t* page, size_t size, const OdsVersion& version);

// The on-disk structure version written in a header page (bytes 18, 19 and the
// minor version at 62 or, for ODS 12 and later, 64).
void ReadOdsVersion(const uint8_t* page, size_t size, uint8_t* major, uint8_t* type,
                    uint16_t* minor);

}  // namespace ods
