// A system table: a CTable whose columns come from the built-in description of the
// catalog (system_columns.h) and whose data pages are all copied into memory when it
// is opened, so that the many walks and lookups of the passes never touch the file
// again. Each of the 31 system-table classes (system_tables.h) derives from it and
// adds the current-row fields that its FillRow copies.
//
// Ownership: the table owns its page copy; the catalog (CCatalog) owns the tables.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "catalog/system_columns.h"
#include "ods/stream_cursor.h"
#include "ods/table.h"

class CCatalog;

class CSysTable : public CTable {
 public:
  // The table of relation `relationId` (1..31). Must be constructed after OdsMajor
  // and OdsType are set: the name length and the layout depend on them.
  explicit CSysTable(uint16_t relationId);
  ~CSysTable() override;

  // The base Open (test read, buffers), then the block list from the page scan and
  // the copy of every data page of the table. kOk; kNotFound when the scan found no
  // page of the table ("Table (ID==0x%X) was not founded"); kReadFailed from the base
  // Open; kBreak; 1 for RDB$RELATION_FIELDS when its rows cannot be listed.
  int Open(CDatabasePages* database) override;
  // Releases the page copy, then the base Close.
  void Close() override;
  // Takes the rows of `donor`, the same table of another copy of the database (of the
  // same version): its pages, columns and layout; its blobs are read from the donor's
  // file.
  void TakeRowsOf(CSysTable& donor);

  // ---- layout -----------------------------------------------------------------
  // Lays the columns out again (after their types were corrected from the catalog's
  // own description, columns were appended, or the null-flag area changed). The
  // length of a record of that layout (see LayOutSystemColumns).
  uint32_t LayOut();
  // The built-in list, laid out for the run's version (undoes every correction).
  void UseBuiltInColumns();

  // ---- reading the current row ------------------------------------------------
  // A column's value as a signed integer (SMALLINT, INTEGER, 64-bit, BOOLEAN); a NULL
  // value reads as 0. kOk, kNotFound (no row, a column of another type), kBadArgument,
  // kBreak.
  int ReadInteger(uint32_t column, int64_t* value);
  // A text column (apostrophes doubled, trailing blanks removed), cut to `capacity` - 1
  // bytes. kOk or the GetField result.
  int ReadText(uint32_t column, char* out, size_t capacity);
  std::string ReadText(uint32_t column);
  // The 8-byte blob id of a BLOB column; all zero when the column cannot be read.
  int ReadBlobId(uint32_t column, uint8_t (&id)[8]);
  // The blob a BLOB column of the current row refers to; nullptr when it is NULL or
  // cannot be read.
  const BlobData* ReadBlobColumn(uint32_t column);

  // ---- cursor position ----------------------------------------------------------
  // Everything that says where the cursor stands. Valid while the table stays open.
  struct Position {
    StreamCursor pages;
    StreamCursor slots;
    const uint8_t* page = nullptr;
    bool atEnd = false;
  };
  Position SavePosition() const;
  void RestorePosition(const Position& position);

  // Byte length of every name column: 67 in InterBase ODS 11 and later, else 31.
  uint8_t nameLength = catalog::kShortNameLength;
  const catalog::SystemTableDef& definition() const { return *definition_; }
  // All data pages of the table, one pageSize block each, in block-list order.
  const std::vector<uint8_t>& pageCopy() const { return pageCopy_; }

  // The catalog that owns the table (set by the catalog; nullptr for a table made on
  // its own, as tests do).
  void SetCatalog(CCatalog* owner) { catalog_ = owner; }
  CCatalog* catalog() const { return catalog_; }

 protected:
  // Pages come from the page copy; `into` is not used.
  const uint8_t* LoadBlockPage(uint32_t index, uint8_t* into) override;

  // One current-row field of a subclass and the column it is filled from.
  struct FieldBinding {
    enum class Kind : uint8_t { kText, kInt16, kInt32, kInt64, kDouble, kBytes8 };
    uint32_t column;
    Kind kind;
    void* target;
    size_t capacity;  // text: bytes including the terminator
  };
  template <size_t N>
  static FieldBinding Bind(uint32_t column, char (&text)[N]) {
    return {column, FieldBinding::Kind::kText, text, N};
  }
  static FieldBinding Bind(uint32_t column, int16_t& value) {
    return {column, FieldBinding::Kind::kInt16, &value, sizeof value};
  }
  static FieldBinding Bind(uint32_t column, int32_t& value) {
    return {column, FieldBinding::Kind::kInt32, &value, sizeof value};
  }
  static FieldBinding Bind(uint32_t column, int64_t& value) {
    return {column, FieldBinding::Kind::kInt64, &value, sizeof value};
  }
  static FieldBinding Bind(uint32_t column, double& value) {
    return {column, FieldBinding::Kind::kDouble, &value, sizeof value};
  }
  static FieldBinding Bind(uint32_t column, uint8_t (&bytes)[8]) {
    return {column, FieldBinding::Kind::kBytes8, bytes, 8};
  }
  // Reads each bound column of the current row into its field, converting from the
  // column's actual type (a field keeps its value when its column cannot be read).
  // Returns the sum of the GetField results, as FillRow does.
  int FillFields(std::initializer_list<FieldBinding> bindings);

 private:
  // Reads column `column` into the value scratch; the GetField result.
  int FetchValue(uint32_t column);
  void Store(const FieldBinding& binding);
  int ListRelationFields();

  const catalog::SystemTableDef* definition_;
  CCatalog* catalog_ = nullptr;
  std::vector<uint8_t> pageCopy_;
  // Values fetched by FillFields and the Read operations: room for the longest text
  // (every byte a doubled apostrophe).
  std::vector<uint8_t> valueScratch_;
};
