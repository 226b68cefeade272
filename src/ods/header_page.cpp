#include "ods/header_page.h"

#include "ods/layout.h"
#include "ods/ods_version.h"

namespace ods {
namespace {

uint8_t ByteAt(const uint8_t* page, size_t size, size_t at) { return at < size ? page[at] : 0; }

uint16_t Word16At(const uint8_t* page, size_t size, size_t at) {
  return static_cast<uint16_t>(ByteAt(page, size, at) | (ByteAt(page, size, at + 1) << 8));
}

}  // namespace

bool HeaderEntriesAt132(uint8_t odsMajor, uint8_t odsType) {
  return DescribeOds(odsMajor, odsType).headerEntriesAt == kHeaderEntriesAt12;
}

void ReadOdsVersion(const uint8_t* page, size_t size, uint8_t* major, uint8_t* type,
                    uint16_t* minor) {
  *major = ByteAt(page, size, kHeaderOdsMajorAt);
  *type = ByteAt(page, size, kHeaderOdsTypeAt);
  *minor = Word16At(page, size, DescribeOds(*major, *type).headerMinorAt);
}

HeaderPage ParseHeaderPage(const uint8_t* page, size_t size, uint8_t odsMajor, uint8_t odsType) {
  HeaderPage header;
  header.pageSize = Word16At(page, size, kHeaderPageSizeAt);
  header.flags = Word16At(page, size, kHeaderFlagsAt);
  ReadOdsVersion(page, size, &header.odsMajor, &header.odsType, &header.odsMinor);

  const OdsVersion version = DescribeOds(odsMajor, odsType);
  size_t pos = version.headerEntriesAt;
  // The entry area ends at the page's end, or (ODS 12 and later) at the stored end
  // offset.
  size_t end = size;
  if (header.pageSize != 0 && header.pageSize < end) end = header.pageSize;
  if (version.headerEndAt != 0) {
    const size_t stored = Word16At(page, size, version.headerEndAt);
    if (stored > pos && stored < end) end = stored;
  }

  bool haveName = false;
  while (pos + 2 <= end) {
    const uint8_t kind = page[pos];
    const size_t length = page[pos + 1];
    if (kind == kHeaderEntryEnd) break;
    const size_t data = pos + 2;
    if (data + length > end) break;  // a damaged list: stop at the page's end
    if (kind == version.fileEntryKind && !haveName && length != 0) {
      header.continuationName.assign(reinterpret_cast<const char*>(page + data), length);
      haveName = true;
    } else if (kind == version.lastPageEntryKind && !header.hasLastPage && length >= 4) {
      header.hasLastPage = true;
      header.lastPage = Get32(page + data);
    } else if (kind == kHeaderEntryDeltaFile && version.fileEntryKind == kHeaderEntryFile &&
               header.deltaName.empty() && length != 0) {
      // Kind 6 names the delta file only where continuation files are kind 2 (Firebird
      // ODS 12 and later); older headers keep the sweep interval there.
      header.deltaName.assign(reinterpret_cast<const char*>(page + data), length);
    }
    pos = data + length;
  }
  // A name stops at its first zero byte (some writers count a terminator).
  const size_t zero = header.continuationName.find('\0');
  if (zero != std::string::npos) header.continuationName.resize(zero);
  const size_t deltaZero = header.deltaName.find('\0');
  if (deltaZero != std::string::npos) header.deltaName.resize(deltaZero);
  return header;
}

bool HeaderSaysDialect1(const uint8_t* page, size_t size, const OdsVersion& version) {
  if (size < kHeaderFlagsAt + 2 || page[kPageTypeAt] != kPageTypeHeader || !version.known) return false;
  uint16_t dialect3;
  if (version.firebird) {
    dialect3 = version.major >= 12 ? 0x10 : 0x100;
  } else if (version.major <= 15) {
    dialect3 = 0x100;
  } else {
    return false;
  }
  return (Word16At(page, size, kHeaderFlagsAt) & dialect3) == 0;
}

}  // namespace ods
