// Where a user table's definition came from. Every physical fact about a relation has
// more than one source: its stored formats (enough to decode a record), its catalog
// rows (RDB$RELATIONS, RDB$RELATION_FIELDS, RDB$FIELDS: names, domains, nullability),
// the relation id on its data pages, a donor database the user names, and last the
// records themselves. The table pass records per table which of them decided.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ods/field_info.h"

enum class DefinitionSource : uint8_t {
  kCatalog,   // the catalog's own rows, as they are
  kRepaired,  // the catalog's rows, completed or corrected from the stored formats
  kDonor,     // names, columns or formats taken from the donor database
  kInferred,  // a record format inferred from the records themselves
};

// "catalog", "repaired", "donor", "inferred".
const char* DefinitionSourceName(DefinitionSource source);

// The field counts of the layouts of a column list that the format check tries when no
// stored format decodes the records, the highest first: the whole list, and each shorter
// list an older format may have had (the fields below each column's field id, and within a
// gap of field ids each count at which the null-flag area grows). At most 256, whatever
// field ids a damaged catalog gives.
std::vector<uint32_t> LayoutFieldCounts(const std::vector<FieldInfo>& columns);

// One user table of the table pass.
struct TableDefinition {
  uint32_t relationId = 0;
  std::string name;  // as the table is written (the cursor's form: apostrophes doubled)
  DefinitionSource source = DefinitionSource::kCatalog;
  // What was reconstructed and from what, for the report ("name from RDB$RELATION_FIELDS;
  // 2 column types from the stored format"); empty when nothing was.
  std::string detail;
  // Records of some format decoded implausibly by every candidate format: those rows
  // are not written.
  bool formatDoubtful = false;
  uint64_t rowsNotWritten = 0;  // of the formats no candidate decodes, in the sample counted
  // Not written at all: neither formats nor columns survive.
  bool undecodable = false;
  // The names of its columns as written (the cursor's form).
  std::vector<std::string> columns;

  // Adds a clause to detail ("; " between clauses).
  void Note(const std::string& text);
  // Raises the source to `to` when it says more (catalog < repaired < donor < inferred).
  void Raise(DefinitionSource to);
};
