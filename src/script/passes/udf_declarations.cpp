/*
 * Declares the external functions of the catalog, one statement per row of RDB$FUNCTIONS that
 * passes the filters. CreateUDFs loads the character sets once and walks the functions; for each
 * one kept, GetUdfArgumentText scans RDB$FUNCTION_ARGUMENTS and sorts the matching rows into slots
 * by position. UdfArgumentText turns these slots into the argument list and the RETURNS part,
 * which CreateUDFs sets between the name and the entry point. A raised break ends the walk at
 * either level and comes back as kBreak.
 */
#include "script/passes/udf_declarations.h"

#include <cstdlib>

#include "catalog/system_columns.h"
#include "log/log.h"
#include "run/run_state.h"
#include "script/passes/database.h"
#include "script/passes/domains.h"
#include "script/passes/rebuild_helpers.h"
#include "script/text/sql_text.h"

namespace script {

namespace {

// Name and size of an argument's type: text types by their length in characters.
std::string ArgumentTypeName(const StoredType& type) {
  std::string text = TypeNameText(type);
  switch (type.fieldType) {
    case kRdbText:
    case kRdbVarying:
    case kRdbCstring:
      text += "(" + std::to_string(CharacterCount(type)) + ")";
      break;
    default:
      // BIGINT is written without a size even where IsExactNumeric accepts it. For the others the
      // trailing blank is cut, since a comma or a mechanism may follow: NUMERIC with "(9, 2) "
      // gives NUMERIC(9, 2).
      if (IsExactNumeric(type) && text != "BIGINT") {
        std::string size = TypeSizeText(type);  // "(p, s) "
        size.pop_back();
        text += size;
      }
      break;
  }
  return text;
}

}  // namespace

std::string UdfArgumentTypeText(const UdfArgument& argument) {
  // The empty text lets a position without a row keep its place between the commas of the list.
  if (!argument.present) return {};
  std::string text = ArgumentTypeName(argument.type);
  // The name is tested for null and for empty before use; a blob gets no character set here even
  // when its type has one.
  if (argument.charsetName && *argument.charsetName && argument.type.fieldType != kRdbBlob &&
      HasCharacterSet(argument.type))
    text += " " + CharacterSetText(argument.type, argument.charsetName);
  // By value, by reference, blob struct and the negated values add no text here. UdfArgumentText
  // relies on that when it writes the return value's mechanism itself.
  switch (argument.mechanism) {
    case kMechanismByDescriptor: text += " BY DESCRIPTOR"; break;
    case kMechanismScalarArray: text += " BY SCALAR_ARRAY"; break;
    case kMechanismWithNull: text += " NULL"; break;
    default: break;
  }
  return text;
}

std::string UdfArgumentText(const std::vector<UdfArgument>& arguments, int returnArgument) {
  // Position 0 is the return value, so the search for the last argument starts at 1. Gaps before
  // the last present position stay as empty texts, later ones are dropped: rows at 1 and 3 give
  // "A, , C".
  int last = 0;
  for (int p = 1; p < static_cast<int>(arguments.size()); ++p)
    if (arguments[p].present) last = p;

  std::string text;
  for (int p = 1; p <= last; ++p) {
    if (p > 1) text += ", ";
    text += UdfArgumentTypeText(arguments[p]);
  }
  text += "\n\tRETURNS ";
  // A return argument wins over a row at position 0. With neither, only the line feed follows
  // RETURNS.
  if (returnArgument != 0) {
    text += "PARAMETER " + std::to_string(returnArgument);
  } else if (!arguments.empty() && arguments[0].present) {
    const UdfArgument& result = arguments[0];
    UdfArgument plain = result;
    plain.mechanism = kMechanismByReference;  // the return's mechanism is written below
    text += UdfArgumentTypeText(plain);
    // The sign carries FREE_IT and the magnitude the mechanism: -2 gives " BY DESCRIPTOR FREE_IT",
    // -1 only " FREE_IT". Zero has no negative, so BY VALUE and FREE_IT never meet.
    const int mechanism = std::abs(result.mechanism);
    if (mechanism == kMechanismByValue) text += " BY VALUE";
    if (mechanism == kMechanismByDescriptor) text += " BY DESCRIPTOR";
    if (result.mechanism < 0) text += " FREE_IT";
  }
  return text + "\n";
}

}  // namespace script

namespace script {

// Scans the whole argument table for each function, so the rows may come in any order. The count
// includes the return value's row at position 0. On kBreak *text stays as it was.
int GetUdfArgumentText(CDatabase& db, const CharacterSets& charsets, const std::string& function,
                       int returnArgument, std::string* text) {
  std::vector<UdfArgument> arguments(kMaxUdfPosition + 1);
  int count = 0;
  CTable& table = SystemTable(db, catalog::kRelFunctionArguments);
  CatalogRow row(table);
  for (int r = table.MoveFirst(true); r >= 0 && !table.AtEnd(); r = table.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    const int64_t position = row.Number("RDB$ARGUMENT_POSITION", -1);
    // The limit has to be tested before the position is used as an index: 255 fits the last of the
    // 256 slots, 256 is logged and left out. A null position reads as -1 and is dropped by the
    // next test.
    if (position > kMaxUdfPosition) {
      gLog.Printf("Function can't have more than %d parameters!", kMaxUdfPosition);
      continue;
    }
    if (position < 0 || row.Text("RDB$FUNCTION_NAME") != function) continue;
    UdfArgument& argument = arguments[static_cast<size_t>(position)];
    // The first row of a position wins; a duplicate neither overwrites it nor is counted.
    if (argument.present) continue;
    argument.present = true;
    ++count;
    // A null mechanism reads as by reference, which adds nothing to the text.
    argument.mechanism = static_cast<int>(row.Number("RDB$MECHANISM", kMechanismByReference));
    argument.type.fieldType = static_cast<int>(row.Number("RDB$FIELD_TYPE"));
    argument.type.subType = static_cast<int>(row.Number("RDB$FIELD_SUB_TYPE"));
    argument.type.length = static_cast<int>(row.Number("RDB$FIELD_LENGTH"));
    argument.type.scale = static_cast<int>(row.Number("RDB$FIELD_SCALE"));
    argument.type.precision = static_cast<int>(row.Number("RDB$FIELD_PRECISION"));
    argument.type.charLength = static_cast<int>(row.Number("RDB$CHARACTER_LENGTH"));
    // With a null id charsetName stays nullptr, and UdfArgumentTypeText then writes no character
    // set.
    if (!row.IsNull("RDB$CHARACTER_SET_ID")) {
      const int64_t charset = row.Number("RDB$CHARACTER_SET_ID");
      argument.type.bytesPerCharacter = charsets.BytesPerCharacter(charset);
      argument.charsetName = charsets.Name(charset);
    }
  }
  *text = UdfArgumentText(arguments, returnArgument);
  return count;
}

}  // namespace script

int CDatabase::CreateUDFs() {
  qyv_gl.SetStatusText("Creating UDFs");
  script::CharacterSets charsets;
  if (charsets.Load(*this) == kBreak) return kBreak;
  script::PassScript out(*this, "UDFs.sql");
  CTable& functions = script::SystemTable(*this, catalog::kRelFunctions);
  script::CatalogRow function(functions);
  for (int r = functions.MoveFirst(true); r >= 0 && !functions.AtEnd();
       r = functions.MoveNext(true)) {
    const std::string name = function.Text("RDB$FUNCTION_NAME");
    // Only the first four characters are compared; a name shorter than the prefix never matches.
    if (name.compare(0, 4, "RDB$") == 0) {
      gLog.Printf("UDF with name \"%s\" was cut as system", name.c_str());
      continue;
    }
    // database.sql declared the rebuild's own functions of these names already.
    if (script::IsRebuildHelperName(name)) {
      gLog.Printf("UDF \"%s\" keeps the declaration the rebuild made", name.c_str());
      continue;
    }
    // Functions written in the engine's own language (Firebird 3) have no module: they
    // are no external functions.
    const std::string module = function.Text("RDB$MODULE_NAME");
    if (module.empty()) {
      gLog.Printf("Function \"%s\" has no module and is not declared", name.c_str());
      continue;
    }
    // Reached only by functions that passed the filters, so a catalog with none to declare never
    // calls Start. A result other than kOk ends the pass and goes to the caller unchanged.
    if (const int started = out.Start(); started != kOk) return started;
    if (BreakRaised()) return kBreak;
    std::string arguments;
    // The argument scan moves a different table's cursor, so `function` still stands on this row
    // when the entry point is read below. A function without argument rows returns 0 and is
    // declared all the same.
    if (script::GetUdfArgumentText(*this, charsets, name,
                                   static_cast<int>(function.Number("RDB$RETURN_ARGUMENT")),
                                   &arguments) == kBreak)
      return kBreak;
    // Entry point and module arrive with their apostrophes doubled, ready for literals.
    const std::string statement = "DECLARE EXTERNAL FUNCTION " +
                                  script::DoubleQuotedCursorName(name) + "\n\t" + arguments +
                                  "\n\tENTRY_POINT '" + function.Text("RDB$ENTRYPOINT") +
                                  "' MODULE_NAME '" + module + "';\n\n";
    if (out.Write(statement) != kOk) return kWriteFailed;
    // Counted after the write, so a statement that failed is not in the total.
    ++qyv_gl.UdfCount;
  }
  // Asked once more, so that a break raised after the loop's last test is not reported as kOk.
  return BreakRaised() ? kBreak : kOk;
}
