/*
 * Builds the argument list and RETURNS clause of an external function's declaration. In the
 * argument vector, slot 0 is the return value and the slots from 1 on are the inputs. Both go
 * through UdfArgumentTypeText, which adds character set and mechanism to the type name, but the
 * return value's mechanism is written separately.
 */
#include "script/udf_declarations.h"

#include <cstdlib>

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
      if (IsExactNumeric(type) && text != "BIGINT") {
        std::string size = TypeSizeText(type);  // "(p, s) "
        // Drops the trailing blank, so that a comma can follow the bracket directly.
        size.pop_back();
        text += size;
      }
      break;
  }
  return text;
}

}  // namespace

std::string UdfArgumentTypeText(const UdfArgument& argument) {
  if (!argument.present) return {};
  std::string text = ArgumentTypeName(argument.type);
  if (argument.charsetName && *argument.charsetName && argument.type.fieldType != kRdbBlob &&
      HasCharacterSet(argument.type))
    text += " " + CharacterSetText(argument.type, argument.charsetName);
  // Passing by reference is SQL's default and has no keyword here, so it falls to the default
  // case.
  switch (argument.mechanism) {
    case kMechanismByDescriptor: text += " BY DESCRIPTOR"; break;
    case kMechanismScalarArray: text += " BY SCALAR_ARRAY"; break;
    case kMechanismWithNull: text += " NULL"; break;
    default: break;
  }
  return text;
}

std::string UdfArgumentText(const std::vector<UdfArgument>& arguments, int returnArgument) {
  // Absent slots after the last present argument are left out; with no inputs the list stays
  // empty.
  int last = 0;
  for (int p = 1; p < static_cast<int>(arguments.size()); ++p)
    if (arguments[p].present) last = p;

  std::string text;
  for (int p = 1; p <= last; ++p) {
    if (p > 1) text += ", ";
    text += UdfArgumentTypeText(arguments[p]);
  }
  text += "\n\tRETURNS ";
  // A nonzero position takes precedence over slot 0 and counts like the vector: 2 gives RETURNS
  // PARAMETER 2.
  if (returnArgument != 0) {
    text += "PARAMETER " + std::to_string(returnArgument);
  } else if (!arguments.empty() && arguments[0].present) {
    const UdfArgument& result = arguments[0];
    UdfArgument plain = result;
    plain.mechanism = kMechanismByReference;  // the return's mechanism is written below
    text += UdfArgumentTypeText(plain);
    // The sign carries FREE_IT and the absolute value the mechanism, so both can be written for
    // one result.
    const int mechanism = std::abs(result.mechanism);
    if (mechanism == kMechanismByValue) text += " BY VALUE";
    if (mechanism == kMechanismByDescriptor) text += " BY DESCRIPTOR";
    if (result.mechanism < 0) text += " FREE_IT";
  }
  return text + "\n";
}

}  // namespace script
