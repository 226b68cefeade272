/*
 * Turns the stored bytes of an array into a new array of the target database and hands back its
 * id. The stored descriptor is parsed first, then the column's shape is looked up in the target's
 * catalog and cached, then both are compared and the elements converted, and only then is the
 * client asked to write. A mismatch or an element that cannot be carried ends as a problem text
 * for that one value, while a failed write call is reported as a failure of the connection. The
 * cached shapes hold until they are forgotten, which has to happen when the tables may have
 * changed.
 */
#include "rebuild/array_load.h"

#include <cstring>

#include "ods/layout.h"

namespace rebuild {

namespace {

// BLR type codes of the array calls' element types.
constexpr unsigned char kBlrText = 14;
constexpr unsigned char kBlrCstring = 40;
constexpr unsigned char kBlrVarying = 37;

// The BLR type of elements of an internal data type; 0 for none.
unsigned char BlrType(uint8_t dataType) {
  switch (dataType) {
    case ods::kDtypeText: return kBlrText;
    case ods::kDtypeCstring: return kBlrCstring;
    case ods::kDtypeVarying: return kBlrVarying;
    case ods::kDtypeShort: return 7;
    case ods::kDtypeLong: return 8;
    case ods::kDtypeQuad: return 9;
    case ods::kDtypeReal: return 10;
    case ods::kDtypeDFloat: return 11;
    case ods::kDtypeSqlDate: return 12;
    case ods::kDtypeSqlTime: return 13;
    case ods::kDtypeInt64: return 16;
    case ods::kDtypeBoolean: return 23;
    case ods::kDtypeDecfloat16: return 24;
    case ods::kDtypeDecfloat34: return 25;
    case ods::kDtypeInt128: return 26;
    case ods::kDtypeDouble: return 27;
    case ods::kDtypeTimeTz: return 28;
    case ods::kDtypeTimestampTz: return 29;
    case ods::kDtypeTimestamp: return 35;
    default: return 0;
  }
}

// Bytes of one element in the client's slice: a VARCHAR element is a text that ends at
// its zero byte, in the room of its characters and the length word.
size_t SliceElementSize(const api::ArrayDesc& desc) {
  // For a VARCHAR of 10 bytes this gives 12, the same size as the stored element with its length
  // word, so the two can be compared directly.
  return desc.length + (desc.dtype == kBlrVarying ? 2u : 0u);
}

}  // namespace

bool ArraySlice(const ods::ArrayLayout& layout, const uint8_t* stored, const api::ArrayDesc& desc,
                std::vector<char>* slice, std::string* problem) {
  if (desc.dimensions != layout.dimensions) {
    *problem = "the array has " + std::to_string(layout.dimensions) + " dimensions, its column " +
               std::to_string(desc.dimensions);
    return false;
  }
  for (int d = 0; d < layout.dimensions; ++d) {
    if (desc.bounds[d].lower != layout.bounds[d].lower || desc.bounds[d].upper != layout.bounds[d].upper) {
      *problem = "the array's bounds [" + std::to_string(layout.bounds[d].lower) + ":" +
                 std::to_string(layout.bounds[d].upper) + "] are not its column's";
      return false;
    }
  }
  const size_t element = SliceElementSize(desc);
  // Scale is compared for the non-text types only.
  if (BlrType(layout.dataType) != desc.dtype || element != layout.elementLength ||
      (desc.dtype != kBlrText && desc.dtype != kBlrVarying && desc.dtype != kBlrCstring &&
       desc.scale != layout.scale)) {
    *problem = "the array's element type is not its column's";
    return false;
  }
  slice->assign(static_cast<size_t>(layout.count) * element, 0);
  const uint8_t* data = stored + layout.dataOffset;
  // Whole elements that were stored; the rest stay zero bytes.
  const size_t stored_elements = layout.dataLength / layout.elementLength;
  // With 4-byte elements and 18 stored bytes, four elements are whole and 2 bytes are left over,
  // so the loop runs a fifth time and copies just those 2.
  const size_t partial = layout.dataLength % layout.elementLength;
  char* out = slice->data();
  for (size_t e = 0; e < stored_elements + (partial != 0 ? 1 : 0); ++e, out += element) {
    const uint8_t* in = data + e * layout.elementLength;
    const size_t have = e < stored_elements ? layout.elementLength : partial;
    if (desc.dtype != kBlrVarying) {
      std::memcpy(out, in, have);
      continue;
    }
    uint8_t word[2] = {0, 0};
    std::memcpy(word, in, have < 2 ? have : 2);
    // The length word is little-endian: bytes 5 and 1 give 5 + 256 = 261.
    const size_t length = word[0] | static_cast<size_t>(word[1]) << 8;
    // The order of the tests matters: the zero-byte search runs only once the whole text is known
    // to lie within the stored bytes.
    if (length > element - 2 || (length > 0 && have < 2 + length) ||
        std::memchr(in + 2, 0, length) != nullptr) {
      *problem = length > element - 2 ? "a VARCHAR element of the array is longer than its column"
                                      : "a VARCHAR element of the array holds a zero byte, which the client's "
                                        "array calls cannot carry";
      return false;
    }
    // The text moves to the start of the element without its length word. It fills at most element
    // - 2 bytes, so the zeros set by assign end it.
    if (length > 0) std::memcpy(out, in + 2, length);
  }
  return true;
}

std::string CatalogName(std::string_view name) {
  std::string out;
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    for (size_t i = 1; i + 1 < name.size(); ++i) {
      out += name[i];
      // A doubled quote yields one. The bound on i keeps the closing quote from being taken as the
      // second of a pair.
      if (name[i] == '"' && i + 2 < name.size() && name[i + 1] == '"') ++i;
    }
    return out;
  }
  for (char c : name) out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return out;
}

const ArrayLoad::Shape& ArrayLoad::ShapeOf(std::string_view table, std::string_view column) {
  for (const Shape& shape : shapes_)
    if (shape.table == table && shape.column == column) return shape;
  // The entry is kept even when the lookup below fails, so the same problem is returned without
  // asking again. The reference handed out is good only until the next new column or Forget.
  Shape& shape = shapes_.emplace_back();
  shape.table.assign(table);
  shape.column.assign(column);
  const std::string relation = CatalogName(table), field = CatalogName(column);
  const ClientLibrary& client = connection_.client();
  if (client.arrayLookupBounds == nullptr || client.arrayPutSlice == nullptr) {
    shape.problem = "the client library has no array calls";
  } else if (relation.size() >= sizeof shape.desc.relationName || field.size() >= sizeof shape.desc.fieldName) {
    shape.problem = "the client's array calls take no name longer than 31 bytes";
  } else {
    // A local status vector keeps a failed lookup out of the connection's status, since it counts
    // as a problem of the column.
    api::Status status[api::kStatusLength] = {};
    if (client.arrayLookupBounds(status, connection_.database(), connection_.transaction(), relation.c_str(),
                                 field.c_str(), &shape.desc) != 0)
      shape.problem = "the column's array shape: " + StatusText(client, status);
  }
  return shape;
}

bool ArrayLoad::Write(std::string_view table, std::string_view column, const uint8_t* stored, size_t size,
                      api::Quad* id, std::string* problem, bool* written) {
  *written = false;
  ods::ArrayLayout layout;
  if (!ods::ReadArrayLayout(stored, size, &layout)) {
    *problem = "the array's stored descriptor is damaged";
    return true;
  }
  const Shape& shape = ShapeOf(table, column);
  if (!shape.problem.empty()) {
    *problem = shape.problem;
    return true;
  }
  // The slice buffer is a member, so its memory is reused from one value to the next.
  if (!ArraySlice(layout, stored, shape.desc, &slice_, problem)) return true;
  *id = api::Quad{0, 0};
  int32_t length = static_cast<int32_t>(slice_.size());
  if (connection_.client().arrayPutSlice(connection_.status(), connection_.database(), connection_.transaction(),
                                         id, &shape.desc, slice_.data(), &length) != 0)
    return false;
  *written = true;
  return true;
}

}  // namespace rebuild
