// Stored record formats of a user table (RDB$FORMATS): per format, one descriptor per
// field id that gives where and in which form the field's value lies in a record of
// that format, and (Firebird ODS 12 and later) the defaults that rows of older formats
// read for fields added after them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One stored field descriptor in its 12-byte form.
struct FieldDescriptor {
  uint8_t dataType = 0;
  int8_t scale = 0;
  uint16_t length = 0;
  int16_t subType = 0;
  uint16_t flags = 0;
  // Position of the value from the start of the record (null-flag area included).
  uint32_t offset = 0;
};

// A default value that a format stores for one field: what a row of an older format,
// which lacks the field, reads for it.
struct StoredDefault {
  uint16_t fieldId = 0;
  // The value's stored form; its offset is where the value starts in the format's
  // defaultValues (not in a record).
  FieldDescriptor descriptor;
};

// One stored format of a relation.
struct TableFormat {
  uint16_t formatNumber = 0;  // RDB$FORMAT
  // Descriptor i belongs to the field whose fieldId is i. Empty when the format's
  // descriptor blob could not be read.
  std::vector<FieldDescriptor> descriptors;
  // Firebird ODS 12 and later: the defaults the format stores (NOT NULL fields with a
  // DEFAULT) and the bytes of their values.
  std::vector<StoredDefault> defaults;
  std::vector<uint8_t> defaultValues;
  uint32_t descriptorCount() const { return static_cast<uint32_t>(descriptors.size()); }
  // The default stored for field `fieldId`, or nullptr.
  const StoredDefault* DefaultOf(uint32_t fieldId) const;
};

// Converts a RDB$DESCRIPTOR blob of `length` bytes into descriptors, by the run's
// version (OdsMajor/OdsType):
//   Firebird ODS 12 and later: a 16-bit count, then that many 12-byte descriptors from
//     byte 2 (never more than the blob holds); trailing bytes are not descriptors.
//   InterBase ODS 11 and later: length / 16 descriptors of the 16-byte form.
//   Otherwise: length / 12 descriptors from byte 0.
// `out` is cleared first and reused (no allocation once it is large enough).
// Returns kOk, or kBreak when the host's break flag was raised during the conversion
// (the descriptors converted so far stay in `out`).
int DescriptorsFromBlob(const uint8_t* blob, size_t length, std::vector<FieldDescriptor>* out);
// The same with the version given explicitly.
int DescriptorsFromBlob(const uint8_t* blob, size_t length, uint8_t odsMajor, uint8_t odsType,
                        std::vector<FieldDescriptor>* out);

// Fills the descriptors of `format` as DescriptorsFromBlob does and, for Firebird ODS
// 12 and later, its stored defaults from the area after the descriptors (a count, then
// per default its field id, descriptor and value). A default that does not fit in the
// blob ends the area; the ones before it are kept. formatNumber is not changed.
// kOk, or kBreak.
int FormatFromBlob(const uint8_t* blob, size_t length, TableFormat* format);
int FormatFromBlob(const uint8_t* blob, size_t length, uint8_t odsMajor, uint8_t odsType,
                   TableFormat* format);

// ---- the engine's record layout -------------------------------------------------
// How the engine places a format's fields in a record, for formats that are lost: the
// null-flag area (one bit per field id, in whole 32-bit words, one word more when the
// count is a multiple of 32), then every field in field-id order, each value aligned,
// counted from the start of the record, to its type's alignment: texts and booleans 1,
// SMALLINT and VARCHAR 2, INTEGER, FLOAT, DATE and TIME 4, and every value of 8 bytes
// or more (BIGINT, DOUBLE PRECISION, TIMESTAMP, blob ids, the types of Firebird 4)
// `wordAlign`: 8 in files that 64-bit builds of the engine wrote, 4 in files of the
// 32-bit builds of older versions (measured on engine-made files of every version).
// A computed field has a descriptor with offset 0 and no storage.
constexpr uint32_t kWordAlignments[] = {8, 4};
uint32_t NullFlagBytes(uint32_t fieldCount);
uint32_t EngineAlignment(uint8_t dataType, uint32_t wordAlign = 8);
// Sets the offset of every descriptor (dataType and length given; index = field id;
// dataType kDtypeUnknown, or offset 0 with `keepUnstored`: no storage) and returns the
// record's length.
uint32_t LayOutDescriptors(std::vector<FieldDescriptor>* descriptors, uint32_t wordAlign = 8,
                           bool keepUnstored = false);

// The stored form of a column's type (data type, length, scale, sub type; a text's
// sub type and a text blob's scale carry the character set when `charset` >= 0);
// kDtypeUnknown for a type without storage.
FieldDescriptor StoredFormOfType(uint16_t rdbType, uint16_t length, int16_t scale,
                                 uint16_t subType, int charset = -1);
// True when a value of the column's type is stored as `stored` describes it: the same
// data type and length, and for exact numerics the same scale. An array id matches any
// column (an array column carries its element's type).
bool StoredFormMatches(const FieldDescriptor& stored, uint16_t rdbType, uint16_t length, int16_t scale);
// The column type that a stored descriptor describes: rdbType, length (a varying
// text without its length word), scale and sub type (text: 0; exact numerics: the
// descriptor's NUMERIC/DECIMAL sub type; blobs: the blob sub type); typeCode is left
// to the caller. False for a data type without a column type.
bool ColumnTypeOfStored(const FieldDescriptor& stored, uint16_t* rdbType, uint16_t* length,
                        int16_t* scale, uint16_t* subType);
// The character set a stored text or text blob descriptor names; -1 when it names none.
int CharsetOfStored(const FieldDescriptor& stored);
