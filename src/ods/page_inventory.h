// What the page inventory and the pointer pages say about the file, for the report:
// how many pages the database has in use (a file shorter than that is cut), which
// pages in use hold nothing readable, and which pages the relations' pointer pages
// list as data pages that are none.
//
// Page inventory page (type 2): one bit per page, 0 for a page in use, the lowest page
// in the low bit of the first byte. Firebird ODS 12 and later:
//   16  4  lowest page that may be free
//   20  4  pages the file was extended to
//   24  4  one past the highest page in use of this page's range
//   28  .. the bits
// Older versions (and InterBase): the bits from 20. The first inventory page is page 1;
// inventory page n >= 1 is page n x (pages per inventory page) - 1 and covers the pages
// from n x (pages per inventory page) on.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ods/layout.h"

class CDatabasePages;

namespace ods {

// Index root page: 16 2 relation. Index (b-tree) page: 28 2 relation.
constexpr size_t kIndexRootRelationAt = 16;
constexpr size_t kIndexRelationAt = 28;

// The relation a page header names (data, pointer, index root, index and blob record
// pages); 0xFFFF for other pages. `header` holds at least kScanHeaderSize bytes.
uint32_t PageOwner(const uint8_t* header);

// Tells the report model (report::Current()) what the page scan saw of a page.
void NoteScannedPage(uint32_t number, const uint8_t* header);

// Checks the header page, and reads the page inventory and the pointer pages of the scanned file into the report
// model (report::Current()): the pages in use, the damaged pages they show. Needs the
// page scan done. Reads each inventory and pointer page once.
void CheckPageInventory(CDatabasePages& db);

}  // namespace ods
