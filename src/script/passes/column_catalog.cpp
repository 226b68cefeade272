/*
 * Loads the catalog's facts about columns into maps once, then answers questions about single
 * columns from memory. Load walks the tables one after another and LoadIdentities joins identity
 * columns to their generators by name. ExtrasOf and OwnCollation start from a table and column
 * name, go through the column's domain to its character set, and look the collation up by both
 * ids. They read only the maps, so Load must have succeeded before them, and Reset must come
 * before a Load for another catalog.
 */
#include "script/passes/column_catalog.h"

#include "catalog/catalog.h"
#include "ods/ods_version.h"
#include "run/run_state.h"
#include "script/passes/domains.h"
#include "script/passes/table_definition.h"

namespace script {

namespace {

// Walks every row of a system table, restoring its cursor afterwards so that no walk
// of another pass loses its place. kOk or kBreak.
template <typename Table, typename Visit>
int ForEachRow(Table& table, Visit visit) {
  // A table that is not open counts as one without rows, so its map just stays empty.
  if (!table.IsOpen()) return kOk;
  const CSysTable::Position saved = table.SavePosition();
  int result = kOk;
  for (int r = table.MoveFirstFill(); !table.AtEnd(); r = table.MoveNextFill()) {
    // A break leaves the loop rather than the function, so that the saved position is restored on
    // this path too.
    if (r == kBreak || BreakRaised()) {
      result = kBreak;
      break;
    }
    visit(table);
  }
  table.RestorePosition(saved);
  return result;
}

}  // namespace

void ColumnCatalog::Reset() {
  loaded_ = false;
  domains_.clear();
  columnCollations_.clear();
  charsets_.clear();
  collations_.clear();
  bounds_.clear();
  identities_.clear();
  generators_.clear();
}

int ColumnCatalog::Load(CCatalog& catalog) {
  // The flag is set only after the last walk succeeded. After a break the maps may be partly
  // filled; the next Load reads again and overwrites entries with the same keys.
  if (loaded_) return kOk;
  int r = ForEachRow(catalog.m_RDB$FIELDS, [&](CRdbFIELDS& t) {
    Domain& d = domains_[t.RDB$FIELD_NAME];
    d.charsetId = t.RDB$CHARACTER_SET_ID;
    d.collationId = t.RDB$COLLATION_ID;
    d.dimensions = t.RDB$DIMENSIONS;
  });
  if (r == kOk)
    r = ForEachRow(catalog.m_RDB$RELATION_FIELDS, [&](CRdbRELATION_FIELDS& t) {
      // -1: the column names no collation of its own.
      columnCollations_[{t.RDB$RELATION_NAME, t.RDB$FIELD_NAME}] =
          t.IsNull(CRdbRELATION_FIELDS::kCollationId) ? -1 : t.RDB$COLLATION_ID;
    });
  // Identity columns: Firebird 3 and later (a catalog without the column has none).
  if (r == kOk) r = LoadIdentities(catalog);
  if (r == kOk)
    r = ForEachRow(catalog.m_RDB$CHARACTER_SETS, [&](CRdbCHARACTER_SETS& t) {
      charsets_[t.RDB$CHARACTER_SET_ID] = {t.RDB$CHARACTER_SET_NAME, t.RDB$BYTES_PER_CHARACTER};
    });
  if (r == kOk)
    r = ForEachRow(catalog.m_RDB$COLLATIONS, [&](CRdbCOLLATIONS& t) {
      collations_[{t.RDB$CHARACTER_SET_ID, t.RDB$COLLATION_ID}] = t.RDB$COLLATION_NAME;
    });
  if (r == kOk)
    r = ForEachRow(catalog.m_RDB$FIELD_DIMENSIONS, [&](CRdbFIELD_DIMENSIONS& t) {
      bounds_[t.RDB$FIELD_NAME][t.RDB$DIMENSION] = {t.RDB$LOWER_BOUND, t.RDB$UPPER_BOUND};
    });
  if (r != kOk) return r;
  loaded_ = true;
  return kOk;
}

int ColumnCatalog::LoadIdentities(CCatalog& catalog) {
  // Reads columns by name from the same cursor the walk moves, so it sees the same row as t.
  CatalogRow field(catalog.m_RDB$RELATION_FIELDS);
  int r = ForEachRow(catalog.m_RDB$RELATION_FIELDS, [&](CRdbRELATION_FIELDS& t) {
    if (field.IsNull("RDB$IDENTITY_TYPE")) return;
    const int64_t type = field.Number("RDB$IDENTITY_TYPE", -1);
    // Other values, including the fallback -1, leave the column without an identity.
    if (type != 0 && type != 1) return;
    identities_[{t.RDB$RELATION_NAME, t.RDB$FIELD_NAME}] = {
        type == 0 ? IdentityKind::kAlways : IdentityKind::kByDefault,
        field.Text("RDB$GENERATOR_NAME")};
  });
  // Generators are walked only when some column needs them.
  if (r != kOk || identities_.empty()) return r;
  CatalogRow generator(catalog.m_RDB$GENERATORS);
  return ForEachRow(catalog.m_RDB$GENERATORS, [&](CRdbGENERATORS& t) {
    generators_[t.RDB$GENERATOR_NAME] = {generator.Number("RDB$GENERATOR_ID", -1),
                                         generator.Number("RDB$INITIAL_VALUE", 0),
                                         generator.Number("RDB$GENERATOR_INCREMENT", 1)};
  });
}

ColumnExtras ColumnCatalog::ExtrasOf(const std::string& table, const FieldInfo& column,
                                     bool* isArray) const {
  ColumnExtras extras;
  *isArray = false;
  const std::string name(TrimmedName(column.name, sizeof column.name));
  if (auto identity = identities_.find({table, name}); identity != identities_.end()) {
    // An identity whose generator was not found is left out whole, because its start, increment
    // and id come from that generator.
    auto generator = generators_.find(identity->second.generator);
    if (generator != generators_.end()) {
      extras.identity = identity->second.kind;
      extras.identityStart = generator->second.start;
      extras.identityIncrement = generator->second.increment;
      extras.identityGeneratorId = generator->second.id;
    }
  }
  const std::string domainName(TrimmedName(column.domain, sizeof column.domain));
  auto domain = domains_.find(domainName);
  // Without its domain a column has neither character set nor bounds, but the identity found above
  // is still returned.
  if (domain == domains_.end()) return extras;

  const bool text = column.rdbType == kRdbText || column.rdbType == kRdbVarying ||
                    column.rdbType == 40 || (column.rdbType == kRdbBlob && column.subType == 1);
  if (text) {
    extras.charsetId = domain->second.charsetId;
    auto charset = charsets_.find(extras.charsetId);
    if (charset != charsets_.end()) {
      extras.charset = charset->second.name;
      extras.bytesPerCharacter = charset->second.bytesPerCharacter;
    }
    // Bytes and characters are limited separately. A stored character length wins; otherwise a
    // length of 40 bytes at 4 bytes per character gives 10 characters, and a single-byte or
    // unknown set gives 40.
    if (column.rdbType != kRdbBlob && column.length > 0) {
      extras.textByteLimit = static_cast<uint32_t>(column.length);
      extras.textCharacterLimit =
          column.charLength > 0          ? static_cast<uint32_t>(column.charLength)
          : extras.bytesPerCharacter > 1 ? static_cast<uint32_t>(column.length / extras.bytesPerCharacter)
                                         : static_cast<uint32_t>(column.length);
    }
    // The domain's collation applies unless the column has a positive one: domain 3 with column -1
    // gives 3, with column 5 gives 5. A result of 0 leaves the text empty.
    int collation = domain->second.collationId;
    auto own = columnCollations_.find({table, name});
    if (own != columnCollations_.end() && own->second > 0) collation = own->second;
    if (collation > 0) {
      // Collation ids are numbered within a character set, so the id alone would not identify one.
      auto found = collations_.find({extras.charsetId, collation});
      if (found != collations_.end()) extras.collation = found->second;
    }
  }

  if (domain->second.dimensions > 0) {
    *isArray = true;
    std::string bounds = "[";
    auto dims = bounds_.find(domainName);
    if (dims != bounds_.end()) {
      // Dimensions in order; one without a row ends the list.
      int expected = 0;
      // The map yields dimensions in ascending order. Bounds 1 to 10 for dimension 0 and 0 to 4
      // for dimension 1 give "[1:10, 0:4]"; if the next row were dimension 2 instead, the list
      // would stop at "[1:10".
      for (const auto& [dimension, range] : dims->second) {
        if (dimension != expected) break;
        if (expected > 0) bounds += ", ";
        const auto [lower, upper] = range;
        // A lower bound above the upper one is replaced by 1, so 5 and 3 become "1:3".
        bounds += lower <= upper ? std::to_string(lower) + ":" + std::to_string(upper)
                                 : "1:" + std::to_string(upper);
        ++expected;
      }
    }
    // A lone "[" means no usable dimension: the bounds are empty, yet *isArray stays true.
    extras.bounds = bounds.size() > 1 ? bounds + "]" : std::string();
  }
  return extras;
}

std::string ColumnCatalog::OwnCollation(const std::string& table, const FieldInfo& column) const {
  const std::string name(TrimmedName(column.name, sizeof column.name));
  auto own = columnCollations_.find({table, name});
  // Id 0 passes here, unlike in ExtrasOf, because a column may name the collation with that id;
  // only the stored -1 means none.
  if (own == columnCollations_.end() || own->second < 0) return {};
  auto domain = domains_.find(std::string(TrimmedName(column.domain, sizeof column.domain)));
  // A COLLATE equal to the domain's is kept too: the column named it.
  if (domain == domains_.end()) return {};
  auto found = collations_.find({domain->second.charsetId, own->second});
  return found == collations_.end() ? std::string() : found->second;
}

}  // namespace script
