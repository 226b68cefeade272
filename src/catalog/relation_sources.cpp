// Gathering a user table's definition from every source that survives, checking the
// sources against each other and against the records, and deciding per relation which
// to trust: the stored formats decide how records are decoded; the catalog's rows give
// names and domains; where a relation's rows are missing from the catalog its data
// pages still name it, and its formats give its columns.
#include "catalog/relation_sources.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "catalog/catalog.h"
#include "catalog/format_check.h"
#include "log/log.h"
#include "ods/layout.h"
#include "ods/ods_version.h"
#include "run/run_state.h"

namespace {

// Records of a table looked at to learn its format numbers, and per format the
// records decoded to judge a candidate.
constexpr uint32_t kCensusRecords = 4096;
// With 64 records examined, FormatVerdict::Plausible needs good * 20 >= 64 * 19 = 1216, so 61 must
// decode: three bad records are forgiven and a fourth makes the format doubtful.
constexpr uint32_t kSampleRecords = 64;

// The number of decimal digits of which each value fits the type: a short reaches 32767, so 9999
// fits but not every five-digit number, hence 4. Zero means the type is not one of these integers,
// and TypeFromStored then clears the precision.
uint16_t MostDigits(uint16_t rdbType) {
  switch (rdbType) {
    case kRdbShort: return 4;
    case kRdbLong: return 9;
    case kRdbInt64: return 18;
    case kRdbInt128: return 38;
    default: return 0;
  }
}

// The format of the highest number that has descriptors, or nullptr.
const TableFormat* LatestFormat(const std::vector<TableFormat>& formats) {
  // Formats whose descriptor blob could not be read are passed over even when their number is
  // higher. On equal numbers the first one stays. The pointer leads into the caller's vector, so
  // it holds only until that vector changes.
  const TableFormat* latest = nullptr;
  for (const TableFormat& format : formats)
    if (!format.descriptors.empty() && (latest == nullptr || format.formatNumber > latest->formatNumber))
      latest = &format;
  return latest;
}

// An entry without descriptors counts as absent, so ResolveFormats goes straight to looking for a
// substitute for it.
const TableFormat* FormatNumbered(const std::vector<TableFormat>& formats, uint16_t number) {
  for (const TableFormat& format : formats)
    if (format.formatNumber == number && !format.descriptors.empty()) return &format;
  return nullptr;
}

// Sets the column's type from the stored descriptor. False when it has none.
bool TypeFromStored(const FieldDescriptor& d, FieldInfo& column) {
  // The column is untouched when the descriptor yields no type, but the check at the end can also
  // return false, after the fields were overwritten. Callers therefore pass a copy or a fresh
  // column and discard it on false.
  uint16_t rdbType = 0, length = 0, subType = 0;
  int16_t scale = 0;
  if (!ColumnTypeOfStored(d, &rdbType, &length, &scale, &subType)) return false;
  column.rdbType = rdbType;
  column.length = length;
  column.scale = scale;
  column.subType = subType;
  // The scale is negative for decimal places. A catalog precision of 9 on a column stored as a
  // short becomes 4; a precision of 2 with scale -3 has fewer digits than decimal places and is
  // widened as well.
  const uint16_t digits = MostDigits(rdbType);
  // A precision the stored type cannot hold is not the column's: the widest one is.
  if (digits != 0 && (column.precision > digits || column.precision < -scale || column.precision == 0))
    column.precision = digits;
  if (digits == 0) column.precision = 0;
  if (rdbType == kRdbBlob)
    column.charLength = 8;
  else if (column.charLength == 0 || column.charLength > length)
    column.charLength = length;
  // This has to follow the assignments above, since the kind is worked out from the type fields
  // and the result below is judged by typeCode.
  CTable::KindOfType(column);
  return column.typeCode != kTypeUnknown && column.typeCode != kTypeNone;
}

std::string TypeSummary(uint16_t rdbType, uint16_t length, int scale) {
  return "type " + std::to_string(rdbType) + " length " + std::to_string(length) + " scale " +
         std::to_string(scale);
}

// The format a record of the column list has when each field lies where the engine puts
// it: the fields with ids below `fieldCount`.
TableFormat LayoutOfColumns(const std::vector<FieldInfo>& columns, uint32_t fieldCount, uint32_t wordAlign) {
  // The index in the descriptors is the field id. With a fieldCount of 3 and columns of ids 0 and
  // 2, slot 1 keeps an empty descriptor, as do the slots of computed columns, which take no room
  // in a record.
  TableFormat format;
  format.descriptors.assign(fieldCount, FieldDescriptor());
  for (const FieldInfo& column : columns) {
    if (column.computed || column.fieldId >= fieldCount) continue;
    format.descriptors[column.fieldId] =
        StoredFormOfType(column.rdbType, column.length, column.scale, column.subType);
  }
  // Offsets can be given only when all types are in their slots, because each field's place
  // depends on the sizes of those before it.
  LayOutDescriptors(&format.descriptors, wordAlign);
  return format;
}

}  // namespace

// A damaged field id far beyond the others makes no more layouts than a real table: one
// layout is made and tried at a time, and at most kLayoutsTried of them.
std::vector<uint32_t> LayoutFieldCounts(const std::vector<FieldInfo>& columns) {
  constexpr size_t kLayoutsTried = 256;
  // Each end is one past a stored column's field id, that is, the field count of a format whose
  // last field is that column. Computed columns and those without a type cannot end a layout.
  std::vector<uint32_t> ends;
  for (const FieldInfo& column : columns)
    if (!column.computed && column.typeCode != kTypeNone) ends.push_back(column.fieldId + 1u);
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  std::vector<uint32_t> counts;
  uint32_t previous = 0;
  // A record starts with null flags, one bit per field in units of 32 bits, so a higher field
  // count can shift the data even when it adds no column. The steps of 32 cover those sizes: ends
  // 3 and 70 give the counts 3, 32, 64 and 70.
  for (const uint32_t end : ends) {
    for (uint32_t grows = (previous / 32 + 1) * 32; grows < end; grows += 32) counts.push_back(grows);
    counts.push_back(end);
    previous = end;
  }
  // Largest first, so the whole column list is tried before the shorter lists of older formats.
  // The reversal must come before the cut, which then drops the smallest counts.
  std::reverse(counts.begin(), counts.end());
  if (counts.size() > kLayoutsTried) counts.resize(kLayoutsTried);
  return counts;
}

const char* DefinitionSourceName(DefinitionSource source) {
  switch (source) {
    case DefinitionSource::kCatalog: return "catalog";
    case DefinitionSource::kRepaired: return "repaired";
    case DefinitionSource::kDonor: return "donor";
    case DefinitionSource::kInferred: return "inferred";
  }
  // Reached only by a value that none of the cases names.
  return "catalog";
}

// Findings about one table add up in the order they were made, separated by semicolons; none
// replaces an earlier one.
void TableDefinition::Note(const std::string& text) {
  if (!detail.empty()) detail += "; ";
  detail += text;
}

// The source only moves up, so a later, milder finding cannot hide a graver one. This rests on the
// numeric order of the enumerators: reordering them changes what is reported.
void TableDefinition::Raise(DefinitionSource to) {
  if (static_cast<uint8_t>(to) > static_cast<uint8_t>(source)) source = to;
}

// Returns how many columns were retyped or added. The latest format is the yardstick; without one
// that has descriptors the columns stay as the catalog gave them. The definition may be null, and
// then nothing is recorded beyond the log.
int CCatalog::ReconcileColumns(TableProperties& props, TableDefinition* definition) {
  const TableFormat* latest = LatestFormat(props.formats);
  if (latest == nullptr) return 0;
  int changed = 0;
  uint32_t retyped = 0;
  for (FieldInfo& column : props.columns) {
    // On a break the columns already retyped stay so, no fields are added and the definition gets
    // no note.
    if (BreakRaised()) return changed;
    if (column.computed) continue;
    const FieldDescriptor* stored = CTable::StoredField(*latest, column.fieldId);
    // Not in the format, or a computed field of it (no storage).
    if (stored == nullptr || stored->offset == 0) continue;
    // A column whose type agrees keeps its domain and default. One without a type has nothing to
    // compare and goes on to take the stored type.
    if (column.typeCode != kTypeNone && StoredFormMatches(*stored, column.rdbType, column.length, column.scale)) continue;
    const std::string was = column.typeCode == kTypeNone
                                ? std::string("no type (its domain is not in RDB$FIELDS)")
                                : TypeSummary(column.rdbType, column.length, column.scale);
    // Work is done on a copy, so that a descriptor without a usable type leaves the catalog's
    // column whole.
    FieldInfo typed = column;
    if (!TypeFromStored(*stored, typed)) continue;
    gLog.Printf("%s.%s: the catalog gives %s, the stored format %u holds %s: the format's type is used",
                props.name, column.name, was.c_str(), latest->formatNumber,
                TypeSummary(typed.rdbType, typed.length, typed.scale).c_str());
    // The domain's row disagrees with the records: nothing else of it is trusted.
    typed.domain[0] = 0;
    typed.defaultSource.clear();
    column = typed;
    ++retyped;
    ++changed;
  }
  // Fields the format stores that no catalog row names.
  uint32_t added = 0;
  uint16_t position = 0;
  // Added columns go after the existing ones: with positions 0, 1 and 4 taken, the first added
  // gets 5. With no columns at all numbering starts at 0.
  for (const FieldInfo& column : props.columns) position = std::max<uint16_t>(position, column.position + 1);
  for (uint32_t id = 0; id < latest->descriptors.size(); ++id) {
    const FieldDescriptor& d = latest->descriptors[id];
    if (d.dataType == ods::kDtypeUnknown || d.offset == 0) continue;
    // Computed columns count as naming their id too, so no second column is made for a field the
    // catalog already lists.
    const bool named = std::any_of(props.columns.begin(), props.columns.end(),
                                   [&](const FieldInfo& c) { return c.fieldId == id; });
    if (named) continue;
    FieldInfo column{};
    // The name carries the field id, not the position, so it can be traced back to the slot in the
    // format.
    std::snprintf(column.name, sizeof column.name, "F_%u", id);
    column.fieldId = static_cast<uint16_t>(id);
    column.position = position++;
    // The ordinal is the index the column will have in the list. When the type cannot be set
    // below, nothing is appended and the next field gets the same ordinal; only its position skips
    // a number.
    column.ordinal = static_cast<uint32_t>(props.columns.size());
    if (!TypeFromStored(d, column)) continue;
    gLog.Printf("%s: field %u of the stored format %u has no catalog row: written as column %s", props.name,
                id, latest->formatNumber, column.name);
    props.columns.push_back(column);
    ++added;
    ++changed;
  }
  if (definition != nullptr && changed != 0) {
    definition->Raise(DefinitionSource::kRepaired);
    if (retyped != 0) definition->Note(std::to_string(retyped) + " column types from the stored format");
    if (added != 0) definition->Note(std::to_string(added) + " columns from the stored format");
  }
  return changed;
}

// Tries the donor's field ids as they are, then pairs columns and fields in order, and gives the
// columns up if neither fits. False means the column list has been emptied.
bool CCatalog::MatchDonorColumns(TableProperties& props, TableDefinition* definition) {
  const TableFormat* latest = LatestFormat(props.formats);
  // Without a stored format there is nothing to hold the columns against, so they are accepted
  // unchanged.
  if (latest == nullptr) return true;
  // These pointers lead into props.columns, so the list must not grow or be reordered while they
  // are in use.
  std::vector<FieldInfo*> stored;
  // One column that does not fit its id is enough to reject the ids altogether. Stored fields that
  // no column claims do not count against them here.
  bool byId = true;
  for (FieldInfo& column : props.columns) {
    if (column.computed) continue;
    stored.push_back(&column);
    const FieldDescriptor* d = CTable::StoredField(*latest, column.fieldId);
    if (d == nullptr || d->offset == 0 || column.typeCode == kTypeNone || !StoredFormMatches(*d, column.rdbType, column.length, column.scale))
      byId = false;
  }
  if (byId) return true;
  // The ids of the fields that take room in a record, ascending. Gaps left by absent or computed
  // fields drop out, which lets the two lists be paired one to one.
  std::vector<uint32_t> fields;
  for (uint32_t id = 0; id < latest->descriptors.size(); ++id)
    if (latest->descriptors[id].dataType != ods::kDtypeUnknown && latest->descriptors[id].offset != 0)
      fields.push_back(id);
  std::stable_sort(stored.begin(), stored.end(),
                   [](const FieldInfo* a, const FieldInfo* b) { return a->position < b->position; });
  // Both the counts and each pair's types must agree. With stored fields 0, 2 and 5 and three
  // donor columns, the columns in position order receive the ids 0, 2 and 5; one mismatch ends the
  // attempt before any id is changed.
  bool byPosition = fields.size() == stored.size();
  for (size_t i = 0; byPosition && i < fields.size(); ++i)
    byPosition = stored[i]->typeCode != kTypeNone &&
                 StoredFormMatches(latest->descriptors[fields[i]], stored[i]->rdbType, stored[i]->length, stored[i]->scale);
  if (byPosition) {
    for (size_t i = 0; i < fields.size(); ++i) stored[i]->fieldId = static_cast<uint16_t>(fields[i]);
    gLog.Printf("%s: the donor's field ids are not this file's: its columns are matched to the stored "
                "fields by position", props.name);
    if (definition != nullptr) definition->Note("the donor's columns matched by position");
    return true;
  }
  gLog.Error((std::string(props.name) + ": the donor's columns do not match the stored format: its column "
              "names are not used").c_str());
  // With the list empty, ReconcileColumns can make columns from the stored fields under their F_
  // names instead of wrong donor names.
  props.columns.clear();
  if (definition != nullptr) definition->Note("the donor's columns do not match the records");
  return false;
}

// Makes sure that each format number seen in the sampled records has a format that decodes them,
// replacing those in props.formats that do not. The table must be open, and its cursor is moved. A
// number that nothing decodes is not an error result: it is marked in unreadableFormats, and
// kBreak is the only early way out.
int CCatalog::ResolveFormats(CTable& table, TableDefinition* definition) {
  using catalog::CheckFormat;
  using catalog::FormatCensus;
  using catalog::FormatLength;
  using catalog::FormatVerdict;
  TableProperties& props = table.properties;
  FormatCensus census;
  if (catalog::TakeFormatCensus(table, kCensusRecords, &census) == kBreak) return kBreak;
  if (census.total == 0) return kOk;
  // A copy, because props.formats is changed inside the loop while the pointers to stored and
  // other formats must stay valid. It also keeps a substitute found for one number from becoming a
  // candidate for the next.
  const std::vector<TableFormat> own = props.formats;
  for (uint32_t number = 0; number < 256; ++number) {
    // Formats that no sampled record uses are left as they are, since there is nothing to judge
    // them by.
    if (census.rows[number] == 0) continue;
    if (BreakRaised()) return kBreak;
    int r = kOk;
    const TableFormat* stored = FormatNumbered(own, static_cast<uint16_t>(number));
    if (stored != nullptr) {
      const FormatVerdict verdict = CheckFormat(table, *stored, static_cast<uint8_t>(number), kSampleRecords,
                                                kCensusRecords, &r);
      if (r == kBreak) return kBreak;
      // A stored format that passes is kept together with its defaults, which a substitute would
      // lose.
      if (verdict.Plausible()) continue;
      gLog.Printf("%s: stored format %u decodes %u of %u records plausibly: it is doubtful", props.name,
                  number, verdict.good, verdict.rows);
    }
    // Candidates, most trusted first: the relation's other formats (the nearest number
    // first), then the column list laid out as the engine does, whole or as the fields
    // an older format had.
    struct Candidate {
      TableFormat format;
      // More than a text for the log: its opening words decide below whether the definition counts
      // as a donor's or as inferred.
      std::string from;
    };
    std::vector<Candidate> candidates;
    std::vector<const TableFormat*> others;
    for (const TableFormat& format : own)
      if (&format != stored && !format.descriptors.empty()) others.push_back(&format);
    // For number 5 with formats 2, 4 and 8, format 4 is tried first; 2 and 8 are equally near and
    // may come in either order.
    std::sort(others.begin(), others.end(), [&](const TableFormat* a, const TableFormat* b) {
      return std::abs(int(a->formatNumber) - int(number)) < std::abs(int(b->formatNumber) - int(number));
    });
    for (const TableFormat* format : others)
      candidates.push_back({*format, "stored format " + std::to_string(format->formatNumber)});
    // The donor's format of that number, then its others.
    std::vector<TableFormat> donated;
    AddDonorFormats(props.relationId, props.name, &donated);
    // False sorts before true, so a donor format of the same number comes first and the others
    // keep the order in which they were added.
    std::stable_sort(donated.begin(), donated.end(), [&](const TableFormat& a, const TableFormat& b) {
      return (a.formatNumber != number) < (b.formatNumber != number);
    });
    for (TableFormat& format : donated) {
      // The text is built before the format is moved away, as it reads the format's number.
      std::string from = "the donor's format " + std::to_string(format.formatNumber);
      candidates.push_back({std::move(format), std::move(from)});
    }
    // A record has its format's length: only candidates of that length are tried.
    const auto decodes = [&](const TableFormat& format) {
      // The length is compared first because it needs no record to be read. For records of 48
      // bytes a format of 44 is refused, and one of 52 passes only where trailing zeros may be
      // left out. A census length of 0 means no length is known, and the test is skipped.
      const uint32_t length = FormatLength(format);
      if (census.length[number] != 0 && length != census.length[number] &&
          !(catalog::RecordsMayEndEarly() && length > census.length[number]))
        return false;
      const FormatVerdict verdict =
          CheckFormat(table, format, static_cast<uint8_t>(number), kSampleRecords, kCensusRecords, &r);
      // Unlike a stored format, a candidate must have been tried on at least one record: a verdict
      // without rows is no proof. A break also gives false, so callers look at r after each
      // refusal.
      return r != kBreak && verdict.rows != 0 && verdict.Plausible();
    };
    const Candidate* taken = nullptr;
    for (const Candidate& candidate : candidates) {
      if (decodes(candidate.format)) {
        taken = &candidate;
        break;
      }
      if (r == kBreak) return kBreak;
    }
    // Then the column list laid out as the engine does, whole or as the fields an older
    // format had, each layout made only when it is tried.
    const std::vector<uint32_t> counts = LayoutFieldCounts(props.columns);
    // Skipped when a candidate already fitted. Each field count is tried with every alignment
    // before the next smaller count.
    for (size_t i = 0; taken == nullptr && i < counts.size(); ++i) {
      for (uint32_t wordAlign : kWordAlignments) {
        TableFormat format = LayoutOfColumns(props.columns, counts[i], wordAlign);
        if (decodes(format)) {
          candidates.push_back({std::move(format), "the columns' types laid out as the engine does"});
          // Appending may move the whole vector, so the pointer is taken only afterwards. No
          // earlier pointer can be lost, as this loop runs only while nothing has been taken.
          taken = &candidates.back();
          break;
        }
        if (r == kBreak) return kBreak;
      }
    }
    if (taken == nullptr) {
      gLog.Error(("Table " + std::string(props.name) + ": " + std::to_string(census.rows[number]) + " of the first " +
                  std::to_string(census.total) + " records are of format " + std::to_string(number) +
                  ", which no format decodes plausibly: those rows are not written (format doubtful)")
                     .c_str());
      // The mark concerns this number alone: the loop goes on, and records of the table's other
      // formats can still be written.
      props.unreadableFormats.set(number);
      if (definition != nullptr) {
        definition->formatDoubtful = true;
        // Counts the records in the census, which stops at kCensusRecords, so in a longer table
        // this is a lower bound.
        definition->rowsNotWritten += census.rows[number];
        definition->Note("records of format " + std::to_string(number) + " not decodable");
      }
      continue;
    }
    gLog.Printf("%s: records of format %u are decoded by %s", props.name, number, taken->from.c_str());
    // Copied and renumbered, so that records carrying this number find it whatever number it had
    // at its source.
    TableFormat format = taken->format;
    format.formatNumber = static_cast<uint16_t>(number);
    // Stored defaults belong to the format they were stored with.
    format.defaults.clear();
    format.defaultValues.clear();
    // Removes the doubtful entry, or one left without descriptors, so that the number has a single
    // entry once the substitute is added.
    props.formats.erase(std::remove_if(props.formats.begin(), props.formats.end(),
                                       [&](const TableFormat& f) { return f.formatNumber == number; }),
                        props.formats.end());
    props.formats.push_back(std::move(format));
    if (definition != nullptr) {
      // Another stored format of the same relation counts as inferred too, since it is used for
      // records it was not stored for.
      definition->Raise(taken->from.compare(0, 9, "the donor") == 0 ? DefinitionSource::kDonor
                                                                    : DefinitionSource::kInferred);
      definition->Note("format " + std::to_string(number) + " from " + taken->from);
    }
  }
  return kOk;
}

// Tries three names in turn: the relation's own row, a relation whose field rows fit the format,
// and finally one made from the id. It therefore never returns an empty name.
std::string CCatalog::UnlistedRelationName(uint32_t relationId, const std::vector<TableFormat>& formats,
                                           TableDefinition* definition) {
  // Its RDB$RELATIONS row, when only its columns could not be read.
  uint8_t key[16] = {};
  ods::Put64(key, relationId);
  if (m_RDB$RELATIONS.Locate(CRdbRELATIONS::kRelationId, key, true) == kOk) {
    const std::string name = m_RDB$RELATIONS.ReadText(CRdbRELATIONS::kRelationName);
    if (!name.empty()) return name;
  }
  // A relation RDB$RELATION_FIELDS names but RDB$RELATIONS does not, whose fields are
  // the ones the relation's latest format stores.
  const TableFormat* latest = LatestFormat(formats);
  if (latest != nullptr) {
    // Computed fields are included here, unlike in the column matching, because only the data type
    // is tested and not the offset: RDB$RELATION_FIELDS has rows for them as well.
    std::set<uint32_t> stored;
    for (uint32_t id = 0; id < latest->descriptors.size(); ++id)
      if (latest->descriptors[id].dataType != ods::kDtypeUnknown) stored.insert(id);
    std::set<std::string> listed;
    for (int r = m_RDB$RELATIONS.MoveFirst(true); r >= 0 && !m_RDB$RELATIONS.AtEnd();
         r = m_RDB$RELATIONS.MoveNext(true))
      listed.insert(m_RDB$RELATIONS.ReadText(CRdbRELATIONS::kRelationName));
    // Per relation RDB$RELATION_FIELDS names (user relations only, none already
    // written): its field ids and their domains.
    std::map<std::string, std::map<uint32_t, std::string>> fieldsOf;
    for (int r = m_RDB$RELATION_FIELDS.MoveFirst(true); r >= 0 && !m_RDB$RELATION_FIELDS.AtEnd();
         r = m_RDB$RELATION_FIELDS.MoveNext(true)) {
      // The name found from a partial walk is of no consequence: OpenUnlistedTable tests for the
      // break before it goes on.
      if (BreakRaised()) break;
      const std::string relation = m_RDB$RELATION_FIELDS.ReadText(CRdbRELATION_FIELDS::kRelationName);
      if (relation.empty() || listed.count(relation) != 0 || WrittenTable(relation) != nullptr ||
          relation.compare(0, 4, "RDB$") == 0 || relation.compare(0, 4, "MON$") == 0 ||
          relation.compare(0, 4, "SEC$") == 0)
        continue;
      int64_t flag = 0;
      // A flag that cannot be read does not exclude the row, which is why the system prefixes are
      // tested separately above.
      if (m_RDB$RELATION_FIELDS.ReadInteger(CRdbRELATION_FIELDS::kSystemFlag, &flag) == kOk && flag != 0) continue;
      int64_t id = 0;
      // A row without a readable field id is left out. Of two rows with the same id the later
      // one's domain is kept.
      if (m_RDB$RELATION_FIELDS.ReadInteger(CRdbRELATION_FIELDS::kFieldId, &id) == kOk)
        fieldsOf[relation][static_cast<uint32_t>(id)] =
            m_RDB$RELATION_FIELDS.ReadText(CRdbRELATION_FIELDS::kFieldSource);
    }
    std::string match;
    int matches = 0;
    for (const auto& [relation, fields] : fieldsOf) {
      std::set<uint32_t> ids;
      for (const auto& field : fields) ids.insert(field.first);
      // The id sets must be equal, not merely overlap: a relation with ids 0 to 2 is no match for
      // a format that holds 0 to 3.
      if (ids != stored) continue;
      // Where the domains survive, their types are the format's.
      bool agrees = true;
      for (const auto& [id, domain] : fields) {
        FieldInfo typed{};
        const FieldDescriptor* d = CTable::StoredField(*latest, id);
        // A domain that cannot be read speaks neither for nor against the relation; one that is
        // read and differs in type rules it out.
        if (d == nullptr || d->offset == 0 || m_RDB$FIELDS.FillDomainInfo(domain.c_str(), typed) != kOk) continue;
        if (!StoredFormMatches(*d, typed.rdbType, typed.length, typed.scale)) agrees = false;
      }
      if (!agrees) continue;
      match = relation;
      ++matches;
    }
    // Two relations that fit equally well leave no ground for choosing, so the name is used only
    // when a single one fits.
    if (matches == 1) {
      gLog.Printf("Relation %u: named %s by its RDB$RELATION_FIELDS rows, whose fields its format stores",
                  relationId, match.c_str());
      if (definition != nullptr) {
        definition->Raise(DefinitionSource::kRepaired);
        definition->Note("name from RDB$RELATION_FIELDS");
      }
      return match;
    }
  }
  if (definition != nullptr) {
    definition->Raise(DefinitionSource::kRepaired);
    definition->Note("no surviving name");
  }
  // OpenUnlistedTable recognizes this prefix and then skips the lookup of columns by name, so the
  // two must change together.
  return "RELATION_" + std::to_string(relationId);
}

// Builds a table from what is left of it: formats first, then a name, the columns, the page list,
// and last the check against the records. Null means a break, a failed open or no columns; for the
// last of these the definition is marked undecodable.
std::unique_ptr<CTable> CCatalog::OpenUnlistedTable(uint32_t relationId, TableDefinition* definition) {
  std::unique_ptr<CTable> table(NewUserTable());
  if (!table) return nullptr;
  TableProperties& props = table->properties;
  props.relationId = relationId;
  gLog.Printf("Relation %u has data pages but no readable definition in the catalog", relationId);
  TableProperties found;
  if (m_RDB$FORMATS.GetTableFormat(relationId, found) == kBreak) return nullptr;
  props.formats = std::move(found.formats);
  const std::string name = UnlistedRelationName(relationId, props.formats, definition);
  // Zeroing first and copying at most one byte less than the buffer keeps the name terminated. A
  // longer name is cut, and the definition takes the cut form.
  std::memset(props.name, 0, sizeof props.name);
  std::memcpy(props.name, name.data(), std::min(name.size(), sizeof props.name - 1));
  if (definition != nullptr) {
    definition->relationId = relationId;
    definition->name = props.name;
  }
  // Its columns by that name, where RDB$RELATION_FIELDS holds them.
  if (name.compare(0, 9, "RELATION_") != 0) {
    // Set aside during the call, so that the formats read above survive whatever it does to the
    // table's properties.
    std::vector<TableFormat> formats = std::move(props.formats);
    if (m_RDB$RELATION_FIELDS.GetFieldsInfo(props.name, props, m_RDB$FIELDS) == kBreak) return nullptr;
    props.formats = std::move(formats);
  }
  if (BreakRaised()) return nullptr;
  GetTableBlks(relationId, props);
  // Runs even when no column was found: with a stored format alone it supplies the whole list.
  ReconcileColumns(props, definition);
  if (props.columns.empty()) {
    gLog.Error(("Relation " + std::to_string(relationId) + " (" + name + "): neither a stored format nor "
                "catalog rows describe its columns: its " + std::to_string(props.blocks.size()) +
                " data pages are not written").c_str());
    if (definition != nullptr) {
      definition->undecodable = true;
      definition->Note("no format and no columns survive");
    }
    return nullptr;
  }
  // Columns added from the format stand at the end of the list; sorting puts all of them in
  // position order, and equal positions keep their present order.
  std::stable_sort(props.columns.begin(), props.columns.end(),
                   [](const FieldInfo& a, const FieldInfo& b) { return a.position < b.position; });
  // ResolveFormats reads records through the table's cursor, so the table has to be open before
  // it.
  if (table->Open(this) != kOk) return nullptr;
  if (ResolveFormats(*table, definition) == kBreak) return nullptr;
  return table;
}

// Brings the name index up to date with definitions appended since the last call, then looks the
// name up. Entries already indexed are not looked at again, so a definition's name must be final
// before the first lookup that sees it. The returned pointer leads into tableDefinitions and is
// lost when that vector grows.
const TableDefinition* CCatalog::WrittenTable(const std::string& name) const {
  for (; indexedDefinitions_ < tableDefinitions.size(); ++indexedDefinitions_)
    definitionsByName_[tableDefinitions[indexedDefinitions_].name].push_back(indexedDefinitions_);
  const auto found = definitionsByName_.find(name);
  if (found == definitionsByName_.end()) return nullptr;
  // Several definitions may share a name; the first one not marked undecodable is taken. The mark
  // is read at lookup, so one set after indexing still counts.
  for (const size_t at : found->second)
    if (!tableDefinitions[at].undecodable) return &tableDefinitions[at];
  return nullptr;
}

// The three are reset together: a counter left at 5 would keep the first five new definitions out
// of the index, and old index entries would point at the wrong ones.
void CCatalog::ClearTableDefinitions() {
  tableDefinitions.clear();
  definitionsByName_.clear();
  indexedDefinitions_ = 0;
}

// True only when the table has a decodable definition and each named column is in it, compared
// letter for letter. An empty list or an empty column name gives false, so a caller cannot take a
// missing name for a match.
bool CCatalog::HoldsColumns(const std::string& table, const std::vector<std::string>& columns) const {
  const TableDefinition* definition = WrittenTable(table);
  if (definition == nullptr || columns.empty()) return false;
  for (const std::string& column : columns)
    if (column.empty() ||
        std::find(definition->columns.begin(), definition->columns.end(), column) == definition->columns.end())
      return false;
  return true;
}
