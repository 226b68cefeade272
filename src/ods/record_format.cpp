#include "ods/record_format.h"

#include <algorithm>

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
  descriptor.scale = static_cast<int8_t>(d[kWideDescScaleAt]);
  descriptor.length = Get16(d + kWideDescLengthAt);
  descriptor.subType = static_cast<int16_t>(Get16(d + kWideDescSubTypeAt));
  descriptor.flags = Get16(d + kWideDescFlagsAt);
  descriptor.offset = Get32(d + kWideDescOffsetAt);
  return descriptor;
}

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
  if (blob == nullptr || length == 0) return kOk;
  const bool wide = DescribeOds(odsMajor, odsType).descriptorForm == DescriptorForm::kWide;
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
    if (count > fits) {
      count = fits;
      whole = false;
    }
  } else {
    count = length / size;
  }
  out->reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (BreakRaised()) return kBreak;
    const uint8_t* d = blob + start + i * size;
    out->push_back(wide ? WideDescriptor(d) : NarrowDescriptor(d));
  }
  if (whole) *end = start + count * size;
  return kOk;
}

// Reads the default area that starts at `at`.
int ReadDefaults(const uint8_t* blob, size_t length, size_t at, TableFormat* format) {
  using namespace ods;
  format->defaults.clear();
  format->defaultValues.clear();
  if (at + kDefaultCountSize > length) return kOk;
  const size_t count = Get16(blob + at);
  at += kDefaultCountSize;
  // Each default takes at least its field id and descriptor.
  format->defaults.reserve(std::min(count, (length - at) / (kDefaultFieldIdSize + kDescriptorSize)));
  for (size_t i = 0; i < count; ++i) {
    if (BreakRaised()) return kBreak;
    if (length - at < kDefaultFieldIdSize + kDescriptorSize) break;
    StoredDefault entry;
    entry.fieldId = Get16(blob + at);
    entry.descriptor = NarrowDescriptor(blob + at + kDefaultFieldIdSize);
    const size_t valueAt = at + kDefaultFieldIdSize + kDescriptorSize;
    const size_t valueLength = entry.descriptor.length;
    if (length - valueAt < valueLength) break;
    entry.descriptor.offset = static_cast<uint32_t>(format->defaultValues.size());
    format->defaultValues.insert(format->defaultValues.end(), blob + valueAt, blob + valueAt + valueLength);
    format->defaults.push_back(entry);
    at = valueAt + valueLength;
  }
  return kOk;
}

}  // namespace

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
  format->defaults.clear();
  format->defaultValues.clear();
  size_t end = 0;
  const int r = ReadDescriptors(blob, length, odsMajor, odsType, &format->descriptors, &end);
  if (r != kOk || !CountedFormat(odsMajor, odsType) || end == 0) return r;
  return ReadDefaults(blob, length, end, format);
}
