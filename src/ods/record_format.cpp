/*
 * Turns stored format blobs into field descriptors and, where the version keeps them, stored
 * defaults; it also computes record offsets and maps between column types and stored forms. The
 * version decides the blob's shape: both public readers go through ReadDescriptors, and
 * FormatFromBlob passes the position where the descriptors end on to ReadDefaults. The overloads
 * without a version take it from the run's OdsMajor and OdsType. The layout and type functions
 * work on their arguments alone, so a lost format can be built by filling in types and lengths
 * first and laying them out afterwards.
 */
#include "ods/record_format.h"

#include <algorithm>

#include "ods/field_info.h"
#include "ods/layout.h"
#include "ods/ods_version.h"
#include "ods/result_codes.h"
#include "run/run_state.h"

namespace {

// The 12-byte descriptor at d.
FieldDescriptor NarrowDescriptor(const uint8_t* d) {
  using namespace ods;
  FieldDescriptor descriptor;
  descriptor.dataType = d[kDescTypeAt];
  descriptor.scale = static_cast<int8_t>(d[kDescScaleAt]);
  descriptor.length = Get16(d + kDescLengthAt);
  descriptor.subType = static_cast<int16_t>(Get16(d + kDescSubTypeAt));
  descriptor.flags = Get16(d + kDescFlagsAt);
  descriptor.offset = Get32(d + kDescOffsetAt);
  return descriptor;
}

// The 16-byte descriptor at d, in the 12-byte form.
FieldDescriptor WideDescriptor(const uint8_t* d) {
  using namespace ods;
  FieldDescriptor descriptor;
  descriptor.dataType = d[kWideDescTypeAt];
  // The scale is a signed byte: 0xFE reads as -2, which means two decimal places.
  descriptor.scale = static_cast<int8_t>(d[kWideDescScaleAt]);
  descriptor.length = Get16(d + kWideDescLengthAt);
  descriptor.subType = static_cast<int16_t>(Get16(d + kWideDescSubTypeAt));
  descriptor.flags = Get16(d + kWideDescFlagsAt);
  descriptor.offset = Get32(d + kWideDescOffsetAt);
  return descriptor;
}

// Gates both the leading count in ReadDescriptors and the default area in FormatFromBlob, so the
// two must agree on the same version pair.
bool CountedFormat(uint8_t odsMajor, uint8_t odsType) {
  return ods::DescribeOds(odsMajor, odsType).descriptorForm == ods::DescriptorForm::kCounted;
}

// Converts the descriptors; *end is set to the first byte after them, or to 0 when
// the blob has no room for the count it states (then nothing after them is read).
int ReadDescriptors(const uint8_t* blob, size_t length, uint8_t odsMajor, uint8_t odsType,
                    std::vector<FieldDescriptor>* out, size_t* end) {
  using namespace ods;
  out->clear();
  *end = 0;
  // A missing or empty blob is not an error: the result is kOk with no descriptors, so callers
  // have to look at the vector and not only at the code.
  if (blob == nullptr || length == 0) return kOk;
  const OdsVersion version = DescribeOds(odsMajor, odsType);
  const bool wide = version.descriptorForm == DescriptorForm::kWide;
  const bool counted = CountedFormat(odsMajor, odsType);
  size_t start = 0;
  size_t count = 0;
  bool whole = true;
  const size_t size = wide ? kWideDescriptorSize : kDescriptorSize;
  if (counted) {
    if (length < kFormatCountSize) return kOk;
    start = kFormatCountSize;
    count = Get16(blob);
    const size_t fits = (length - start) / size;
    // A count larger than the blob is cut to what fits, and the end is then left at 0 because the
    // position of the defaults can't be relied on. With 50 bytes and a stated count of 5, (50 - 2)
    // / 12 gives 4 descriptors.
    if (count > fits) {
      count = fits;
      whole = false;
    }
  } else {
    // Without a count the blob's length decides, and the division drops an incomplete last
    // descriptor: 40 bytes of the 12-byte form give 3.
    count = length / size;
  }
  out->reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (BreakRaised()) return kBreak;
    const uint8_t* d = blob + start + i * size;
    out->push_back(wide ? WideDescriptor(d) : NarrowDescriptor(d));
    // The version's own code of a BOOLEAN (InterBase: a 2-byte 0 or 1) reads as the
    // one boolean type; its low byte holds the value.
    if (version.booleanStorageType != 0 && out->back().dataType == version.booleanStorageType)
      out->back().dataType = kDtypeBoolean;
  }
  if (whole) *end = start + count * size;
  return kOk;
}

// Reads the default area that starts at `at`.
int ReadDefaults(const uint8_t* blob, size_t length, size_t at, TableFormat* format) {
  using namespace ods;
  format->defaults.clear();
  format->defaultValues.clear();
  // A blob that ends right after its descriptors has no default area, which is a normal result and
  // leaves both vectors empty.
  if (at + kDefaultCountSize > length) return kOk;
  const size_t count = Get16(blob + at);
  at += kDefaultCountSize;
  // Each default takes at least its field id and descriptor.
  format->defaults.reserve(std::min(count, (length - at) / (kDefaultFieldIdSize + kDescriptorSize)));
  for (size_t i = 0; i < count; ++i) {
    if (BreakRaised()) return kBreak;
    // `at` never passes `length`, because each step forward is checked first; the unsigned
    // subtractions here and below therefore cannot wrap.
    if (length - at < kDefaultFieldIdSize + kDescriptorSize) break;
    StoredDefault entry;
    entry.fieldId = Get16(blob + at);
    entry.descriptor = NarrowDescriptor(blob + at + kDefaultFieldIdSize);
    const size_t valueAt = at + kDefaultFieldIdSize + kDescriptorSize;
    const size_t valueLength = entry.descriptor.length;
    if (length - valueAt < valueLength) break;
    // The offset read from the blob is replaced by the position in defaultValues, taken before the
    // bytes are appended. Values are packed without padding: a 4-byte value followed by a 10-byte
    // one get offsets 0 and 4.
    entry.descriptor.offset = static_cast<uint32_t>(format->defaultValues.size());
    format->defaultValues.insert(format->defaultValues.end(), blob + valueAt, blob + valueAt + valueLength);
    format->defaults.push_back(entry);
    at = valueAt + valueLength;
  }
  return kOk;
}

}  // namespace

// Linear search in stored order, so the first entry wins if a field id occurs twice. The pointer
// refers into `defaults` and is valid only until that vector changes.
const StoredDefault* TableFormat::DefaultOf(uint32_t fieldId) const {
  for (const StoredDefault& entry : defaults)
    if (entry.fieldId == fieldId) return &entry;
  return nullptr;
}

int DescriptorsFromBlob(const uint8_t* blob, size_t length, std::vector<FieldDescriptor>* out) {
  return DescriptorsFromBlob(blob, length, OdsMajor, OdsType, out);
}

int DescriptorsFromBlob(const uint8_t* blob, size_t length, uint8_t odsMajor, uint8_t odsType,
                        std::vector<FieldDescriptor>* out) {
  size_t end = 0;
  return ReadDescriptors(blob, length, odsMajor, odsType, out, &end);
}

int FormatFromBlob(const uint8_t* blob, size_t length, TableFormat* format) {
  return FormatFromBlob(blob, length, OdsMajor, OdsType, format);
}

int FormatFromBlob(const uint8_t* blob, size_t length, uint8_t odsMajor, uint8_t odsType,
                   TableFormat* format) {
  // Cleared here as well as in ReadDefaults, since the early return below skips that call and a
  // reused format would otherwise keep another blob's defaults.
  format->defaults.clear();
  format->defaultValues.clear();
  size_t end = 0;
  const int r = ReadDescriptors(blob, length, odsMajor, odsType, &format->descriptors, &end);
  if (r != kOk || !CountedFormat(odsMajor, odsType) || end == 0) return r;
  return ReadDefaults(blob, length, end, format);
}

// 31 fields take 4 bytes and 32 take 8; even a count of 0 gives 4, so no stored value can start at
// offset 0.
uint32_t NullFlagBytes(uint32_t fieldCount) { return 4 * (fieldCount / 32 + 1); }

uint32_t EngineAlignment(uint8_t dataType, uint32_t wordAlign) {
  using namespace ods;
  switch (dataType) {
    case kDtypeVarying:
    case kDtypeShort: return 2;
    case kDtypeLong:
    case kDtypeReal:
    case kDtypeSqlDate:
    case kDtypeSqlTime:
    case kDtypeDbkey: return 4;
    case kDtypeQuad:
    case kDtypeTimestamp:
    case kDtypeBlob:
    case kDtypeArray:
    case kDtypeDouble:
    case kDtypeDFloat:
    case kDtypeInt64:
    case kDtypeDecfloat16:
    case kDtypeDecfloat34:
    case kDtypeInt128:
    case kDtypeTimeTz:
    case kDtypeTimestampTz: return wordAlign;
    default: return 1;  // texts and booleans
  }
}

// With wordAlign 8, an INTEGER, a VARCHAR of stored length 12 and a BIGINT start after 4 flag
// bytes at 4, 8 and 24, and the record is 32 bytes long. With wordAlign 4 the BIGINT moves to 20
// and the length becomes 28.
uint32_t LayOutDescriptors(std::vector<FieldDescriptor>* descriptors, uint32_t wordAlign,
                           bool keepUnstored) {
  uint32_t offset = NullFlagBytes(static_cast<uint32_t>(descriptors->size()));
  for (FieldDescriptor& d : *descriptors) {
    // Offset 0 can mark a field without storage because the flag area always comes first. Such a
    // field takes no space but still counts towards the null flags, as those go by field id.
    if (d.dataType == ods::kDtypeUnknown || (keepUnstored && d.offset == 0)) {
      d.offset = 0;
      continue;
    }
    const uint32_t align = EngineAlignment(d.dataType, wordAlign);
    // Rounds up to the next multiple of the alignment: 20 becomes 24 for 8 and stays 20 for 4.
    offset = (offset + align - 1) / align * align;
    d.offset = offset;
    offset += d.length;
  }
  return offset;
}

FieldDescriptor StoredFormOfType(uint16_t rdbType, uint16_t length, int16_t scale, uint16_t subType,
                                 int charset) {
  using namespace ods;
  FieldDescriptor d;
  d.scale = static_cast<int8_t>(scale);
  d.subType = static_cast<int16_t>(subType);
  // Sets only type and length; the scale and sub type copied above stay unless a case replaces
  // them.
  auto fixed = [&](uint8_t type, uint16_t width) {
    d.dataType = type;
    d.length = width;
  };
  switch (rdbType) {
    case kRdbText:
      fixed(kDtypeText, length);
      d.scale = 0;
      d.subType = static_cast<int16_t>(charset >= 0 ? charset : 0);
      break;
    case kRdbVarying:
      // The stored length includes the 2-byte length word, so a VARCHAR of 20 bytes is stored as
      // 22. ColumnTypeOfStored takes the 2 off again.
      fixed(kDtypeVarying, static_cast<uint16_t>(length + 2));
      d.scale = 0;
      d.subType = static_cast<int16_t>(charset >= 0 ? charset : 0);
      break;
    case kRdbShort: fixed(kDtypeShort, 2); break;
    case kRdbLong: fixed(kDtypeLong, 4); break;
    case kRdbQuad: fixed(kDtypeQuad, 8); break;
    case kRdbInt64: fixed(kDtypeInt64, 8); break;
    case kRdbFloat: fixed(kDtypeReal, 4); break;
    case kRdbDouble: fixed(kDtypeDouble, 8); break;
    case kRdbDate: fixed(kDtypeSqlDate, 4); break;
    case kRdbTime: fixed(kDtypeSqlTime, 4); break;
    case kRdbTimestamp: fixed(kDtypeTimestamp, 8); break;
    case kRdbBlob:
      fixed(kDtypeBlob, 8);
      // A blob's scale byte holds its character set, so the column's own scale must not remain in
      // it.
      d.scale = static_cast<int8_t>(charset >= 0 ? charset : 0);
      break;
    case kRdbOneByte:
    case kRdbBoolean: fixed(kDtypeBoolean, 1); break;
    case kRdbInt128: fixed(kDtypeInt128, 16); break;
    case kRdbDecfloat16: fixed(kDtypeDecfloat16, 8); break;
    case kRdbDecfloat34: fixed(kDtypeDecfloat34, 16); break;
    case kRdbTimeTz: fixed(kDtypeTimeTz, 8); break;
    case kRdbTimestampTz: fixed(kDtypeTimestampTz, 12); break;
    // Starts again from an empty descriptor, so the scale and sub type copied above don't survive
    // in an unknown type.
    default: d = FieldDescriptor(); break;
  }
  return d;
}

bool StoredFormMatches(const FieldDescriptor& stored, uint16_t rdbType, uint16_t length, int16_t scale) {
  if (stored.dataType == ods::kDtypeArray) return true;
  const FieldDescriptor form = StoredFormOfType(rdbType, length, scale, 0);
  // The check for the unknown type comes first, since two unknown types would otherwise compare as
  // equal.
  if (form.dataType == ods::kDtypeUnknown || form.dataType != stored.dataType) return false;
  // InterBase stores its BOOLEAN in 2 bytes.
  if (form.dataType == ods::kDtypeBoolean) return true;
  if (form.length != stored.length) return false;
  const bool exact = form.dataType == ods::kDtypeShort || form.dataType == ods::kDtypeLong ||
                     form.dataType == ods::kDtypeInt64 || form.dataType == ods::kDtypeInt128;
  // A wrong scale would shift the value: 12345 is 123.45 at scale -2 but 1.2345 at -4. Other types
  // skip this test, as a text blob's scale is its character set, which the form built here doesn't
  // carry.
  return !exact || form.scale == stored.scale;
}

bool ColumnTypeOfStored(const FieldDescriptor& stored, uint16_t* rdbType, uint16_t* length,
                        int16_t* scale, uint16_t* subType) {
  using namespace ods;
  *scale = 0;
  *subType = 0;
  *length = stored.length;
  const bool exact = stored.dataType == kDtypeShort || stored.dataType == kDtypeLong ||
                     stored.dataType == kDtypeInt64 || stored.dataType == kDtypeInt128;
  // Only exact numerics hand on both values here. For a text the stored sub type carries the
  // character set, which CharsetOfStored reads, so the column's sub type stays 0.
  if (exact) {
    *scale = stored.scale;
    *subType = static_cast<uint16_t>(stored.subType);
  }
  switch (stored.dataType) {
    case kDtypeText: *rdbType = kRdbText; return stored.length > 0;
    case kDtypeVarying:
      if (stored.length < 2) return false;
      *rdbType = kRdbVarying;
      *length = static_cast<uint16_t>(stored.length - 2);
      return true;
    case kDtypeShort: *rdbType = kRdbShort; return true;
    case kDtypeLong: *rdbType = kRdbLong; return true;
    case kDtypeQuad: *rdbType = kRdbQuad; return true;
    case kDtypeInt64: *rdbType = kRdbInt64; return true;
    case kDtypeReal: *rdbType = kRdbFloat; return true;
    case kDtypeDouble: *rdbType = kRdbDouble; return true;
    case kDtypeSqlDate: *rdbType = kRdbDate; return true;
    case kDtypeSqlTime: *rdbType = kRdbTime; return true;
    case kDtypeTimestamp: *rdbType = kRdbTimestamp; return true;
    case kDtypeBlob:
      *rdbType = kRdbBlob;
      *subType = static_cast<uint16_t>(stored.subType);
      // A blob column's length is its segment length, which no format keeps.
      *length = 80;
      return true;
    case kDtypeBoolean: *rdbType = kRdbBoolean; return true;
    case kDtypeInt128: *rdbType = kRdbInt128; return true;
    case kDtypeDecfloat16: *rdbType = kRdbDecfloat16; return true;
    case kDtypeDecfloat34: *rdbType = kRdbDecfloat34; return true;
    case kDtypeTimeTz: *rdbType = kRdbTimeTz; return true;
    case kDtypeTimestampTz: *rdbType = kRdbTimestampTz; return true;
    // Array ids also end here, because the descriptor doesn't tell the element's type. rdbType is
    // left untouched, while the other outputs have already been written.
    default: return false;
  }
}

int CharsetOfStored(const FieldDescriptor& stored) {
  using namespace ods;
  // Only the low byte names the character set: a sub type of 0x0104 gives 4.
  if (stored.dataType == kDtypeText || stored.dataType == kDtypeVarying) return stored.subType & 0xFF;
  // The scale is signed, so the cast keeps character sets above 127 from turning negative and
  // being mistaken for the -1 of "none": a stored -56 gives 200.
  if (stored.dataType == kDtypeBlob && stored.subType == 1) return static_cast<uint8_t>(stored.scale);
  return -1;
}
