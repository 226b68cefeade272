// Finding the page size and the structure family of a database file from its pages,
// for a file whose header page is damaged (zeroed, or a page size that is not the
// file's).
#pragma once
#include <cstdint>

#include "platform/file.h"

namespace ods {

// The page sizes a database can have.
constexpr uint32_t kPageSizeCandidates[] = {1024, 2048, 4096, 8192, 16384, 32768};

// What the pages of a file say about its page size.
struct PageSizeProbe {
  // The page size the pages show clearly; 0 when no candidate wins clearly.
  uint32_t pageSize = 0;
  // True when the pages store their own page number at offset 12 (Firebird ODS 12
  // and later); the size was then found by those numbers.
  bool ownNumbers = false;
  // Pages of the winning size that matched, and pages of that size looked at.
  uint32_t matched = 0;
  uint32_t sampled = 0;
};

// Looks at up to a few thousand pages of each candidate size, spread over the file
// (page 0, the header, is left out). First by the pages' own numbers: a page k of the
// candidate size matches when its type is a page type and its stored number is k.
// When no size wins that way (older versions store no number), by the data pages: a
// page matches when it has type 5, a slot count that fits the candidate size, every
// slot inside the page and its highest record ending in the page's upper half
// (records are placed from the page's end). A size wins clearly when at least two
// pages match and more than twice as many as for any other size.
PageSizeProbe ProbePageSize(platform::File& file, uint64_t fileSize);

// The major version of a Firebird file whose pages store their own numbers (ODS 12 or
// later) but whose header does not say which: 13 when the header still holds the
// database GUID entry that every ODS 13 header starts with (kind 10, 16 bytes at 128),
// or when one of the first pages is a data page of relation 51 or 52 (the publication
// tables, which only ODS 13 has); 12 otherwise.
uint8_t ProbeFirebirdMajor(platform::File& file, uint32_t pageSize, const uint8_t* header,
                           size_t headerSize);

// True for the structure versions this system reads: Firebird (type 0x80) 8 to 13
// and InterBase (type 0) 8 to 18.
bool KnownOdsVersion(uint8_t odsMajor, uint8_t odsType);

}  // namespace ods
