#include "script/passes/dialect.h"

#include "catalog/system_columns.h"
#include "ods/ods_version.h"
#include "run/run_state.h"
#include "script/passes/database.h"
#include "script/passes/domains.h"
#include "script/text/source_words.h"
#include "script/text/sql_text.h"

namespace script {

namespace {

struct NamedColumns {
  uint16_t relation;
  const char* kind;
  const char* name;    // a name column of the table
  const char* source;  // a stored source column, or nullptr
};

// The user objects' names and sources that a dialect 1 script must write.
constexpr NamedColumns kObjects[] = {
    {catalog::kRelRelations, "relation", "RDB$RELATION_NAME", "RDB$VIEW_SOURCE"},
    {catalog::kRelRelationFields, "column", "RDB$FIELD_NAME", nullptr},
    {catalog::kRelFields, "domain", "RDB$FIELD_NAME", "RDB$COMPUTED_SOURCE"},
    {catalog::kRelFields, "domain", "RDB$FIELD_NAME", "RDB$VALIDATION_SOURCE"},
    {catalog::kRelIndices, "index", "RDB$INDEX_NAME", nullptr},
    {catalog::kRelTriggers, "trigger", "RDB$TRIGGER_NAME", "RDB$TRIGGER_SOURCE"},
    {catalog::kRelProcedures, "procedure", "RDB$PROCEDURE_NAME", "RDB$PROCEDURE_SOURCE"},
    {catalog::kRelProcedureParameters, "parameter", "RDB$PARAMETER_NAME", nullptr},
    {catalog::kRelGenerators, "generator", "RDB$GENERATOR_NAME", nullptr},
    {catalog::kRelExceptions, "exception", "RDB$EXCEPTION_NAME", nullptr},
    {catalog::kRelFunctions, "function", "RDB$FUNCTION_NAME", nullptr},
    {catalog::kRelRelationConstraints, "constraint", "RDB$CONSTRAINT_NAME", nullptr},
};

// A name that dialect 1 writes: upper case letters, digits, _ and $, not reserved.
bool BareInDialect1(const std::string& cursorName) {
  return IsBareIdentifier(UndoubleApostrophes(cursorName));
}

}  // namespace

bool FitsDialect1(CDatabase& db, std::string* reason) {
  const ods::OdsVersion& version = ods::CurrentOds();
  for (const NamedColumns& object : kObjects) {
    CTable& table = SystemTable(db, object.relation);
    CatalogRow row(table);
    for (int r = table.MoveFirst(true); r >= 0 && !table.AtEnd(); r = table.MoveNext(true)) {
      if (BreakRaised()) return false;
      if (!row.IsNull("RDB$SYSTEM_FLAG") && row.Number("RDB$SYSTEM_FLAG") != 0) continue;
      const std::string name = row.Text(object.name);
      // Names the engine gives (RDB$..., INTEG_...) are never written as names.
      if (name.empty() || name.compare(0, 4, "RDB$") == 0) continue;
      if (object.relation == catalog::kRelRelationFields &&
          row.Text("RDB$RELATION_NAME").compare(0, 4, "RDB$") == 0)
        continue;
      if (!BareInDialect1(name)) {
        *reason = std::string("the ") + object.kind + " name " + name + " needs quotes";
        return false;
      }
      if (object.source == nullptr) continue;
      const std::string source = row.BlobText(object.source);
      // A word the engine now reserves, used as a name in the source, would need quotes.
      if (!source.empty() && DialectThreeSource(source, version, false) != source) {
        *reason = std::string("the source of ") + object.kind + " " + name +
                  " uses a word the engine now reserves";
        return false;
      }
    }
  }
  return true;
}

}  // namespace script
