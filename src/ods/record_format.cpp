#include "ods/record_format.h"

#include "ods/layout.h"
#include "ods/result_codes.h"
#include "plugin/run_state.h"

int DescriptorsFromBlob(const uint8_t* blob, size_t length, std::vector<FieldDescriptor>* out) {
  return DescriptorsFromBlob(blob, length, OdsMajor, OdsType, out);
}

int DescriptorsFromBlob(const uint8_t* blob, size_t length, uint8_t odsMajor, uint8_t odsType,
                        std::vector<FieldDescriptor>* out) {
  using namespace ods;
  out->clear();
  if (blob == nullptr || length == 0) return kOk;
  const bool wide = odsMajor >= 11 && odsType == kOdsTypeInterBase;
  const bool counted = odsMajor >= 12 && odsType == kOdsTypeFirebird;
  size_t start = 0;
  size_t count = 0;
  const size_t size = wide ? kWideDescriptorSize : kDescriptorSize;
  if (counted) {
    if (length < kFormatCountSize) return kOk;
    start = kFormatCountSize;
    count = Get16(blob);
    const size_t fits = (length - start) / size;
    if (count > fits) count = fits;
  } else {
    count = length / size;
  }
  out->reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (BreakRaised()) return kBreak;
    const uint8_t* d = blob + start + i * size;
    FieldDescriptor descriptor;
    if (wide) {
      descriptor.dataType = d[kWideDescTypeAt];
      descriptor.scale = static_cast<int8_t>(d[kWideDescScaleAt]);
      descriptor.length = Get16(d + kWideDescLengthAt);
      descriptor.subType = static_cast<int16_t>(Get16(d + kWideDescSubTypeAt));
      descriptor.flags = Get16(d + kWideDescFlagsAt);
      descriptor.offset = Get32(d + kWideDescOffsetAt);
    } else {
      descriptor.dataType = d[kDescTypeAt];
      descriptor.scale = static_cast<int8_t>(d[kDescScaleAt]);
      descriptor.length = Get16(d + kDescLengthAt);
      descriptor.subType = static_cast<int16_t>(Get16(d + kDescSubTypeAt));
      descriptor.flags = Get16(d + kDescFlagsAt);
      descriptor.offset = Get32(d + kDescOffsetAt);
    }
    out->push_back(descriptor);
  }
  return kOk;
}
