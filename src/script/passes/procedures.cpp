/*
 * Writes Procedures.sql in two waves, so that routines may call one another whatever their order.
 * CreateProcedures reads the procedure and parameter rows into ProcedureText records, collects
 * functions, packages and view triggers, and writes stubs, external declarations and package
 * headers. Bodies, waiting views, view triggers and expressions then become ordered objects,
 * written in the sequence CreationOrder returns. The statement builders only assemble strings,
 * while RoutineParameterType reads the current parameter row and moves the RDB$FIELDS cursor.
 * Deferred views and routine expressions must be queued on the database object before this pass,
 * which empties both lists.
 */
#include "script/passes/procedures.h"

#include "catalog/system_columns.h"
#include "log/log.h"
#include "run/run_state.h"
#include "script/passes/database.h"
#include "script/passes/domains.h"
#include "script/passes/functions.h"
#include "script/passes/triggers.h"
#include "script/text/output.h"
#include "script/text/source_words.h"
#include "script/text/source_text.h"
#include "script/passes/sql_security.h"
#include "script/text/sql_text.h"
#include "script/passes/views.h"
#include "script/passes/creation_order.h"

namespace script {

namespace {

// The caller writes the opening parenthesis and the last slot brings the closing one, so slots A
// and B give "A <type>, B <type>)". An empty vector gives no parenthesis at all, which is why
// callers ask AnyPresent first.
std::string ParameterList(const std::vector<ProcedureParameter>& slots) {
  std::string text;
  for (size_t i = 0; i < slots.size(); ++i) {
    const std::string name = slots[i].name.empty() ? "" : QuoteCursorIdentifier(slots[i].name);
    text += name + " " + slots[i].type + (i + 1 < slots.size() ? ", " : ")");
  }
  return text;
}

// The vectors are sized from the count the catalog declares, so a vector can have slots that no
// parameter row filled. Testing the slots instead of the size keeps such a direction out of the
// text.
bool AnyPresent(const std::vector<ProcedureParameter>& slots) {
  for (const ProcedureParameter& slot : slots)
    if (slot.present) return true;
  return false;
}

}  // namespace

std::string ProcedureParameterText(const std::vector<ProcedureParameter>& inputs,
                                   const std::vector<ProcedureParameter>& outputs) {
  std::string text;
  if (AnyPresent(inputs)) text += "(" + ParameterList(inputs);
  if (AnyPresent(outputs)) text += " returns (" + ParameterList(outputs);
  return text;
}

// A SUSPEND in the stub makes the procedure selectable, so a body or view that selects from it can
// be compiled while only the stub exists.
std::string ProcedureHeaderStatement(const std::string& cursorName, const std::string& parameters,
                                     bool hasOutputs, const std::string& terminator) {
  return "CREATE PROCEDURE " + QuoteCursorIdentifier(cursorName) + " " + parameters +
         " AS\nBEGIN " + (hasOutputs ? "SUSPEND;" : "EXIT;") + " END\n" + terminator + "\n";
}

std::string ExternalProcedureStatement(const std::string& cursorName, const std::string& parameters,
                                       const std::string& entryPoint, const std::string& engine,
                                       const std::string& terminator) {
  return "CREATE PROCEDURE " + QuoteCursorIdentifier(cursorName) + " " + parameters +
         "\nEXTERNAL NAME " + StringLiteral(entryPoint) + " ENGINE " +
         QuoteCursorIdentifier(engine) + "\n" + terminator + "\n";
}

// ALTER PROCEDURE replaces the signature together with the body, so the parameters are repeated in
// full; without them the procedure would lose those its stub declared.
std::string ProcedureBodyStatement(const std::string& cursorName, const std::string& parameters,
                                   const std::string& source, const std::string& terminator) {
  return "ALTER PROCEDURE " + QuoteCursorIdentifier(cursorName) + " " + parameters + " AS\n" +
         source + "\n" + terminator + "\n";
}

}  // namespace script

namespace script {

namespace {

// Parameters a procedure may have in each direction.
constexpr int64_t kMaxProcedureParameters = 255;

// RDB$PARAMETER_MECHANISM of a parameter that takes only the type of its domain or
// column (TYPE OF).
constexpr int64_t kMechanismTypeOf = 1;

}  // namespace

std::string RoutineParameterType(CDatabase& db, const CharacterSets& charsets, CatalogRow& parameter,
                                 const char* mechanismColumn) {
  const std::string source = parameter.Text("RDB$FIELD_SOURCE");
  const bool typeOf = parameter.Number(mechanismColumn) == kMechanismTypeOf;
  const std::string relation = parameter.Text("RDB$RELATION_NAME");
  const std::string column = parameter.Text("RDB$FIELD_NAME");
  std::string text, collate;
  // The column form needs both names. If either is missing, the parameter falls through to its
  // domain, where typeOf still counts for a domain written by name.
  if (typeOf && !relation.empty() && !column.empty()) {
    text = "TYPE OF COLUMN " + QuoteCursorIdentifier(relation) + "." + QuoteCursorIdentifier(column);
  } else if (!source.empty() && (source.compare(0, 4, "RDB$") != 0 || IsSystemDomainName(source))) {
    // A domain such as D_MONEY is written by name. One such as RDB$12, unless IsSystemDomainName
    // accepts it, goes to the next branch and is spelled out as its type, because the engine
    // numbers implicit domains itself and the rebuilt database need not have the same one.
    if (typeOf) text = "TYPE OF ";
    text += QuoteCursorIdentifier(source);
    // A collation of the parameter's own, besides its domain's.
    const int64_t ownCollation = parameter.Number("RDB$COLLATION_ID", -1);
    // The type text is not used here. GetFieldTypeText is called because it leaves the RDB$FIELDS
    // cursor on the domain's row, which `field` reads next. COLLATE is added only for a
    // difference: with collation 0 in the domain, a parameter with 0 gets no clause and one with 3
    // gets the name of collation 3, if it is known.
    std::string domainType;
    if (ownCollation >= 0 && GetFieldTypeText(db, charsets, &source, &domainType) == kOk) {
      CatalogRow field(SystemTable(db, catalog::kRelFields));
      if (ownCollation != field.Number("RDB$COLLATION_ID", 0) &&
          HasCharacterSet(StoredTypeOfField(field, charsets)))
        if (const char* collation =
                charsets.CollationName(field.Number("RDB$CHARACTER_SET_ID"), ownCollation))
          collate = " COLLATE " + QuoteCursorIdentifier(collation);
    }
  } else if (!source.empty()) {
    if (GetFieldTypeText(db, charsets, &source, &text) == kOk) {
      CatalogRow field(SystemTable(db, catalog::kRelFields));
      // With the type spelled out there is no named domain to inherit a collation from, so the
      // implicit domain's own is written. Collation 0 is the default of the character set and
      // needs no clause.
      const int64_t collationId = field.Number("RDB$COLLATION_ID", -1);
      if (collationId > 0 && HasCharacterSet(StoredTypeOfField(field, charsets)))
        if (const char* collation =
                charsets.CollationName(field.Number("RDB$CHARACTER_SET_ID"), collationId))
          collate = " COLLATE " + QuoteCursorIdentifier(collation);
    }
  }
  // NOT NULL stands before COLLATE in a parameter's declaration.
  if (parameter.Number("RDB$NULL_FLAG") == 1) text += " NOT NULL";
  text += collate;
  // The stored text is appended without a keyword in front, since RDB$DEFAULT_SOURCE already
  // begins with its own DEFAULT or equals sign.
  if (const std::string value = parameter.BlobText("RDB$DEFAULT_SOURCE"); !value.empty()) {
    std::string writable;
    // A default that could leave the statement is left out; the parameter stays.
    const bool procedure = parameter.Has("RDB$PROCEDURE_NAME");
    // Procedure and function parameters come from different catalog tables, so the presence of
    // RDB$PROCEDURE_NAME decides which pair of columns names the parameter.
    if (WritableSourceText(value, kPlainTerminator, "Default of parameter",
                           parameter.Text(procedure ? "RDB$PROCEDURE_NAME" : "RDB$FUNCTION_NAME") +
                               "." +
                               parameter.Text(procedure ? "RDB$PARAMETER_NAME" : "RDB$ARGUMENT_NAME"),
                           &writable))
      text += " " + writable;
  }
  return text;
}

namespace {

// What both waves need of one procedure, kept so that the catalog is read once. The name stays as
// the cursor hands it out, the form QuoteCursorIdentifier takes, and the parameters include the
// SQL SECURITY clause.
struct ProcedureText {
  std::string name;
  std::string engine;      // a plug-in engine's procedure: declared, without a body
  std::string entryPoint;  // raw
  std::string parameters;
  bool hasOutputs = false;
  std::string source;
};

}  // namespace

}  // namespace script

// All routines and view triggers are collected before the script is opened, so a break up to that
// point writes no statement. A later break or failed write ends the pass between statements and
// leaves the earlier ones in place.
int CDatabase::CreateProcedures() {
  using script::CatalogRow;
  qyv_gl.SetStatusText("Creating Procedures");
  script::CharacterSets charsets;
  if (charsets.Load(*this) == kBreak) return kBreak;
  CTable& procedures = script::SystemTable(*this, catalog::kRelProcedures);
  CTable& parameters = script::SystemTable(*this, catalog::kRelProcedureParameters);
  CatalogRow procedure(procedures);
  CatalogRow parameter(parameters);
  const uint32_t byProcedure = script::ColumnIndex(parameters, "RDB$PROCEDURE_NAME");

  std::vector<script::ProcedureText> texts;
  for (int r = procedures.MoveFirst(true); r >= 0 && !procedures.AtEnd();
       r = procedures.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    // The engine's own procedures (Firebird 4's RDB$TIME_ZONE_UTIL package) come with
    // every database it creates.
    if (procedure.Number("RDB$SYSTEM_FLAG", 0) != 0) continue;
    script::ProcedureText text;
    text.name = procedure.Text("RDB$PROCEDURE_NAME");
    // A packaged procedure is written inside its package only.
    if (!procedure.Text("RDB$PACKAGE_NAME").empty()) continue;
    text.engine = procedure.Text("RDB$ENGINE_NAME");
    text.entryPoint = script::UndoubleApostrophes(procedure.Text("RDB$ENTRYPOINT"));
    const int64_t inputCount = procedure.Number("RDB$PROCEDURE_INPUTS");
    const int64_t outputCount = procedure.Number("RDB$PROCEDURE_OUTPUTS");
    std::vector<script::ProcedureParameter> inputs, outputs;
    // A count outside 1 to 255 leaves the vector empty, and the range check below then drops every
    // parameter row of that direction. This also bounds the allocation when the catalog holds a
    // damaged count.
    if (inputCount >= 1 && inputCount <= script::kMaxProcedureParameters) inputs.resize(inputCount);
    if (outputCount >= 1 && outputCount <= script::kMaxProcedureParameters)
      outputs.resize(outputCount);
    // The procedure's parameters through the index of their procedure's name.
    int s = script::FindRowWhere(parameters, byProcedure, text.name);
    for (; s >= 0; s = script::FindNextRowWhere(parameters, byProcedure, text.name)) {
      const int64_t kind = parameter.Number("RDB$PARAMETER_TYPE", -1);
      std::vector<script::ProcedureParameter>* slots =
          kind == 0 ? &inputs : kind == 1 ? &outputs : nullptr;
      // Numbers start at 0 within each direction: with three inputs, 0 to 2 are accepted and 3 is
      // skipped. Rows may come in any order, because the number picks the slot; if two rows share
      // a number, the later one stays.
      const int64_t number = parameter.Number("RDB$PARAMETER_NUMBER", -1);
      if (!slots || number < 0 || number >= static_cast<int64_t>(slots->size())) continue;
      script::ProcedureParameter& slot = (*slots)[static_cast<size_t>(number)];
      slot.present = true;
      slot.name = parameter.Text("RDB$PARAMETER_NAME");
      // The type lookup moves the RDB$FIELDS cursor only.
      slot.type = script::RoutineParameterType(*this, charsets, parameter, "RDB$PARAMETER_MECHANISM");
    }
    // The loop ends on any negative result, so a break has to be told apart here from simply
    // running out of rows.
    if (s == kBreak) return kBreak;
    // The clause is part of the parameter text so that the CREATE and the later ALTER both carry
    // it.
    text.parameters = script::ProcedureParameterText(inputs, outputs) +
                      script::SqlSecurityClause(procedure);
    text.hasOutputs = !outputs.empty();
    text.source =
        procedure.BlobText("RDB$PROCEDURE_SOURCE");
    texts.push_back(std::move(text));
  }
  script::RoutineStatements functions, packages;
  if (script::CollectFunctions(*this, charsets, &functions) == kBreak ||
      script::CollectPackages(*this, &packages) == kBreak)
    return kBreak;
  std::vector<script::TriggerText> viewTriggers;
  if (script::CollectTriggers(*this, script::TriggerSelection::kOfViews, &viewTriggers) == kBreak)
    return kBreak;
  viewTriggersWritten = true;
  if (texts.empty() && deferredViews.empty() && functions.headers.empty() && packages.headers.empty() &&
      viewTriggers.empty() && routineExpressions.empty())
    return kOk;

  // Every routine is created with an empty body first (a package with its header), so
  // that anything after may call any routine, whatever the order of the catalog rows.
  // Each statement stands in a SET TERM block of its own, with a terminator that none
  // of its texts holds.
  script::PassScript out(*this, "Procedures.sql");
  // The terminator is chosen from the listed texts alone, so each catalog text that goes into the
  // statement has to be in the list.
  const auto inBlock = [](const std::vector<std::string_view>& texts, const auto& statement) {
    const script::TermBlock block(texts);
    return block.Open() + statement(block.Terminator()) + block.Close();
  };
  // A statement of a function or package, or a view, written whole in a block of its own.
  const auto whole = [&](const std::string& statement) {
    return inBlock({statement},
                   [&](const std::string& terminator) { return statement + "\n" + terminator + "\n"; });
  };
  for (const std::string& header : functions.headers)
    if (out.Write(whole(header)) != kOk) return kWriteFailed;
  for (const script::ProcedureText& text : texts) {
    if (BreakRaised()) return kBreak;
    if (out.Write(inBlock({text.name, text.parameters, text.entryPoint, text.engine},
                          [&](const std::string& terminator) {
                            return text.engine.empty()
                                       ? script::ProcedureHeaderStatement(text.name, text.parameters,
                                                                          text.hasOutputs, terminator)
                                       : script::ExternalProcedureStatement(text.name, text.parameters,
                                                                            text.entryPoint, text.engine,
                                                                            terminator);
                          })) != kOk)
      return kWriteFailed;
  }
  // Package headers declare their routines' parameters, which may take types of
  // anything created before.
  for (const std::string& header : packages.headers)
    if (out.Write(whole(header)) != kOk) return kWriteFailed;

  // Then the views that wait for routines, the triggers of views, the bodies and the
  // expressions that call routines, each once what it needs exists.
  using script::OrderedKind;
  using Recorded = script::RecordedDependencies;
  Recorded recorded;
  if (recorded.Load(*this) == kBreak) return kBreak;
  std::vector<script::OrderedObject> objects;
  std::vector<int32_t*> counters;  // what each object counts once written, or null
  // The uses are worked out before the name and source are moved away. Objects and counters grow
  // together, since an index from CreationOrder is applied to both; code that pushes to one must
  // push to the other.
  const auto add = [&](OrderedKind kind, std::string name, int64_t type, std::string source,
                       std::string statement, int32_t* counter) {
    script::OrderedObject object;
    object.kind = kind;
    object.uses = recorded.Uses(type, name, source);
    object.name = std::move(name);
    object.source = std::move(source);
    object.statement = std::move(statement);
    objects.push_back(std::move(object));
    counters.push_back(counter);
  };
  for (script::OrderedObject& view : deferredViews)
    add(OrderedKind::kView, view.name, Recorded::kView, view.source, whole(view.statement),
        &qyv_gl.ViewCount);
  deferredViews.clear();
  // The trigger's statement is passed on as collected, without another block around it. Its
  // relation is set on the object just added, so that assignment has to follow the add directly.
  for (script::TriggerText& trigger : viewTriggers) {
    add(OrderedKind::kViewTrigger, trigger.name, Recorded::kTrigger, trigger.source, trigger.statement,
        trigger.restored ? &qyv_gl.TriggerCount : nullptr);
    objects.back().view = trigger.relation;
  }
  for (script::RoutineStatements::Body& body : functions.bodies)
    add(OrderedKind::kRoutineBody, body.name, Recorded::kFunction, body.source, whole(body.statement),
        nullptr);
  for (const script::ProcedureText& text : texts) {
    if (BreakRaised()) return kBreak;
    // A plug-in engine's procedure has no body to give.
    if (!text.engine.empty()) {
      // Its declaration was written in the first wave and no ordered object follows, so it is
      // counted here.
      ++qyv_gl.ProcedureCount;
      continue;
    }
    // This block supplies the terminator the source is checked against, while inBlock below builds
    // its own for the output. Both must get the same list of texts, or the body would be checked
    // against one terminator and written with another.
    const script::TermBlock block({text.name, text.parameters, text.source});
    std::string source;
    // A body that could leave its statement is not written: the procedure keeps the
    // empty body it was created with.
    if (!script::WritableSourceText(text.source, block.Terminator(), "Procedure", text.name, &source))
      continue;
    add(OrderedKind::kRoutineBody, script::UndoubleApostrophes(text.name), Recorded::kProcedure, text.source,
        inBlock({text.name, text.parameters, text.source},
                [&](const std::string& terminator) {
                  return script::ProcedureBodyStatement(text.name, text.parameters, source, terminator);
                }),
        &qyv_gl.ProcedureCount);
  }
  for (script::RoutineStatements::Body& body : packages.bodies)
    add(OrderedKind::kRoutineBody, body.name, Recorded::kPackageBody, body.source, whole(body.statement),
        nullptr);
  // Expressions take their uses from the names in their source alone, not from the recorded
  // dependencies, and so bypass `add`.
  for (script::OrderedObject& expression : routineExpressions) {
    expression.uses = script::SourceNames(expression.source);
    objects.push_back(std::move(expression));
    counters.push_back(nullptr);
  }
  routineExpressions.clear();
  // The result is a list of indexes: an order of 2, 0, 1 writes objects[2] first and raises
  // counters[2], if it has one. Counting after the write keeps a failed statement out of the
  // totals.
  for (const size_t at : script::CreationOrder(objects)) {
    if (BreakRaised()) return kBreak;
    if (out.Write(objects[at].statement) != kOk) return kWriteFailed;
    if (counters[at]) ++*counters[at];
  }
  return kOk;
}
