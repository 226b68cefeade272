#include "ods/page_inventory.h"

#include <algorithm>
#include <vector>

#include "log/log.h"
#include "ods/database_pages.h"
#include "ods/layout.h"
#include "ods/ods_version.h"
#include "report/recovery_model.h"
#include "run/run_state.h"

namespace ods {
namespace {

// The highest page type any version writes (ods/layout.h).
constexpr uint8_t kLastPageType = kPageTypeSecondaryList;

// When more than this share of the pages in use look damaged, the inventory is not
// read as this version lays it out: its findings are dropped.
constexpr double kImplausibleShare = 0.5;

size_t InventoryBitsAt() { return IsFirebird11() && OdsMajor >= 12 ? kInventoryBitsAt12 : kInventoryBitsAt; }

// Reads the inventory pages into inUse (one entry per page up to the last in use).
// False when the first one cannot be read.
bool ReadInventory(CDatabasePages& db, std::vector<bool>* inUse) {
  report::Model& model = report::Current();
  const uint32_t pageSize = db.pageSize;
  const size_t bitsAt = InventoryBitsAt();
  const uint64_t perPage = static_cast<uint64_t>(pageSize - bitsAt) * 8;
  const uint64_t filePages = db.TotalPages();
  std::vector<uint8_t> page(pageSize);
  uint64_t highest = 0;  // one past the highest page in use
  for (uint64_t n = 0;; ++n) {
    if (BreakRaised()) break;
    const uint64_t number = n == 0 ? kFirstInventoryPage : n * perPage - 1;
    if (number > 0xFFFFFFFFull) break;
    if (number >= filePages) {
      // The previous range ends in use: this inventory page was made, the file lost it.
      highest = std::max(highest, number + 1);
      break;
    }
    uint32_t got = 0;
    if (db.ReadPages(page.data(), static_cast<uint32_t>(number), 1, &got) != kOk || got != 1 ||
        page[kPageTypeAt] != kPageTypeInventory) {
      model.NoteDamage(static_cast<uint32_t>(number), report::kNoOwner, report::Damage::kInventory);
      if (n == 0) return false;
      break;
    }
    const uint64_t first = n * perPage;
    for (uint64_t i = 0; i < perPage; ++i) {
      if (page[bitsAt + i / 8] & (1u << (i % 8))) continue;  // free
      const uint64_t p = first + i;
      if (p >= inUse->size()) inUse->resize(p + 1, false);
      (*inUse)[p] = true;
      highest = std::max(highest, p + 1);
    }
    // The next inventory page exists only when the last page of this range is in use.
    if (highest < first + perPage) break;
  }
  model.database.impliedPages = highest;
  return true;
}

// Pages in use that hold nothing readable.
void CheckPagesInUse(const std::vector<bool>& inUse, uint64_t filePages) {
  report::Model& model = report::Current();
  const std::vector<report::PageCell>& cells = model.Pages();
  const uint64_t end = std::min<uint64_t>({inUse.size(), filePages, cells.size()});
  std::vector<uint32_t> zeroed, unknown;
  uint64_t used = 0;
  for (uint64_t p = 0; p < end; ++p) {
    if (!inUse[p]) continue;
    ++used;
    const uint8_t type = cells[p].type;
    if (type == 0 && cells[p].damage == report::Damage::kNone) zeroed.push_back(static_cast<uint32_t>(p));
    else if (type > kLastPageType) unknown.push_back(static_cast<uint32_t>(p));
  }
  if (static_cast<double>(zeroed.size() + unknown.size()) > kImplausibleShare * static_cast<double>(used)) {
    gLog.Printf("The page inventory marks %llu of %llu pages in use that hold no page: it is not taken",
                static_cast<unsigned long long>(zeroed.size() + unknown.size()),
                static_cast<unsigned long long>(used));
    return;
  }
  // A blank page in use that nothing lists is a page the engine allocated and had not
  // written yet (a crash leaves such pages): counted, not damage. Listed ones are found
  // by the pointer pages and the readers.
  model.database.blankPagesInUse = zeroed.size();
  for (const uint32_t p : unknown) model.NoteDamage(p, report::kNoOwner, report::Damage::kUnknownType);
}

// The data pages each pointer page in use lists must be data pages of its relation.
void CheckPointerPages(CDatabasePages& db, const std::vector<bool>& inUse, bool inventoryRead) {
  report::Model& model = report::Current();
  const uint32_t pageSize = db.pageSize;
  const uint64_t filePages = db.TotalPages();
  const uint64_t bound = std::max<uint64_t>(filePages, model.database.impliedPages);
  const size_t capacity = (pageSize - kPointerPagesAt) / kPointerEntrySize;
  std::vector<uint8_t> page(pageSize);
  std::vector<uint32_t> pointerPages;
  {
    const std::vector<report::PageCell>& cells = model.Pages();
    for (uint32_t p = 0; p < cells.size(); ++p) {
      if (cells[p].type != kPageTypePointer || cells[p].damage != report::Damage::kNone) continue;
      if (inventoryRead && (p >= inUse.size() || !inUse[p])) continue;  // a released page
      pointerPages.push_back(p);
    }
  }
  for (const uint32_t pointer : pointerPages) {
    if (BreakRaised()) return;
    uint32_t got = 0;
    if (db.ReadPages(page.data(), pointer, 1, &got) != kOk || got != 1 || page[kPageTypeAt] != kPageTypePointer)
      continue;
    const uint32_t relation = Get16(page.data() + kPointerRelationAt);
    const size_t count = std::min<size_t>(Get16(page.data() + kPointerCountAt), capacity);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t data = Get32(page.data() + kPointerPagesAt + i * kPointerEntrySize);
      if (data == 0) continue;
      if (data >= bound) {
        model.NoteDamage(pointer, relation, report::Damage::kBadPointer);
        continue;
      }
      if (data >= filePages) {
        model.NoteDamage(data, relation, report::Damage::kBeyondEnd);
        continue;
      }
      // A page the scan never saw (the delta file holds it, say): nothing to judge it by.
      if (data >= model.Pages().size()) continue;
      const report::PageCell& cell = model.Pages()[data];
      if (cell.type != kPageTypeData) {
        model.NoteDamage(data, relation, report::Damage::kNotData);
      } else if (cell.owner != relation) {
        model.NoteDamage(data, relation, report::Damage::kOtherRelation, cell.owner);
      }
    }
  }
}

}  // namespace

uint32_t PageOwner(const uint8_t* header) {
  switch (header[kPageTypeAt]) {
    case kPageTypeData:
    case kPageTypeBlobRecords: return Get16(header + kDataRelationAt);
    case kPageTypePointer:
    case kPageTypeBlobPointer: return Get16(header + kPointerRelationAt);
    case kPageTypeIndexRoot: return Get16(header + kIndexRootRelationAt);
    case kPageTypeIndex: return Get16(header + kIndexRelationAt);
    default: return report::kNoOwner;
  }
}

void NoteScannedPage(uint32_t number, const uint8_t* header) {
  const uint8_t type = header[kPageTypeAt];
  // Data pages that hold only fragment tails and back versions are in no page list.
  const uint8_t apart = static_cast<uint8_t>(0x01 | CurrentOds().secondaryDataPageFlag);
  report::Current().NotePage(number, type, PageOwner(header),
                             type == kPageTypeData && (header[kPageFlagsAt] & apart) != 0);
}

void CheckPageInventory(CDatabasePages& db) {
  if (db.pageSize == 0) return;
  report::Model& model = report::Current();
  const uint64_t filePages = db.TotalPages();
  // The header page must be one, with the page size the file is read with.
  std::vector<uint8_t> header(db.pageSize);
  uint32_t got = 0;
  if (db.ReadPages(header.data(), 0, 1, &got) == kOk && got == 1 &&
      (header[kPageTypeAt] != kPageTypeHeader || Get16(header.data() + kHeaderPageSizeAt) != db.pageSize))
    model.NoteDamage(0, report::kNoOwner, report::Damage::kHeader);
  std::vector<bool> inUse;
  model.database.inventoryRead = ReadInventory(db, &inUse);
  // The pointer pages first: a page they list is named with its relation.
  CheckPointerPages(db, inUse, model.database.inventoryRead);
  if (model.database.inventoryRead) CheckPagesInUse(inUse, filePages);
}

}  // namespace ods
