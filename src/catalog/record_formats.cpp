// The stored record formats of a relation (RDB$FORMATS).
#include "catalog/system_tables.h"
#include "log/log.h"
#include "ods/layout.h"
#include "ods/record_format.h"
#include "run/run_state.h"

int CRdbFORMATS::GetTableFormat(uint32_t relationId, TableProperties& props) {
  gLog.Printf("CRdbFORMATS::GetTableFormat (%s) START", props.name);
  props.formats.clear();
  const uint16_t id = static_cast<uint16_t>(relationId);
  auto belongs = [&]() {
    int64_t relation = 0;
    return ReadInteger(kRelationId, &relation) == kOk && static_cast<uint16_t>(relation) == id;
  };

  // The relation's rows through the index of the relation id column (one walk of the
  // table for all relations); a column of another integer width is walked.
  const uint16_t type = kRelationId < properties.columnCount() ? properties.columns[kRelationId].typeCode : 0;
  const bool indexed = type == kTypeSmallint || type == kTypeInteger;
  uint8_t key[16] = {};
  ods::Put64(key, id);
  int r = indexed ? Locate(kRelationId, key, true) : MoveFirst(true);
  while (!atEnd && (indexed ? r == kOk : r != kBreak)) {
    if (BreakRaised()) return kBreak;
    if (belongs()) {
      TableFormat format;
      int64_t number = 0;
      ReadInteger(kFormat, &number);
      format.formatNumber = static_cast<uint16_t>(number);
      // A descriptor blob that cannot be read leaves the format without descriptors:
      // rows of that format then have no readable column. The blob also carries the
      // defaults that rows of older formats read for columns added later.
      const BlobData* blob = ReadBlobColumn(kDescriptor);
      const int converted =
          blob != nullptr ? FormatFromBlob(blob->data(), blob->size(), &format) : kOk;
      props.formats.push_back(std::move(format));
      if (converted == kBreak) return kBreak;
    }
    r = MoveNext(true);
    if (r == kBreak) return kBreak;
    if (!atEnd && indexed) r = Locate(kRelationId, key, false);
  }
  if (r == kBreak) return kBreak;
  gLog.Printf("CRdbFORMATS::GetTableFormat (%s) END", props.name);
  return kOk;
}
