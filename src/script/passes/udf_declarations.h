// The external-function pass: UDFs.sql with one DECLARE EXTERNAL FUNCTION per user
// function of RDB$FUNCTIONS, and the argument text of such a declaration.
#pragma once
#include <string>
#include <vector>

#include "script/passes/type_text.h"

class CDatabase;

namespace script {

// Highest argument position a declaration holds; rows beyond it are left out.
inline constexpr int kMaxUdfPosition = 255;

// RDB$MECHANISM values. A return value's mechanism is negated when the engine frees it
// (FREE_IT).
inline constexpr int kMechanismByValue = 0;
inline constexpr int kMechanismByReference = 1;
inline constexpr int kMechanismByDescriptor = 2;
inline constexpr int kMechanismBlobStruct = 3;
inline constexpr int kMechanismScalarArray = 4;
inline constexpr int kMechanismWithNull = 5;

// One RDB$FUNCTION_ARGUMENTS row of a function.
struct UdfArgument {
  bool present = false;  // a row was found for this position
  int mechanism = kMechanismByReference;
  StoredType type;
  const char* charsetName = nullptr;  // catalog text, nullptr when not in the catalog
};

// The type text of one argument: name and size ("CSTRING(80)", "NUMERIC(9, 2)"),
// its character set when it has one, and BY DESCRIPTOR, BY SCALAR_ARRAY or NULL.
std::string UdfArgumentTypeText(const UdfArgument& argument);

// The argument and return part of a declaration, `arguments` indexed by position:
// the types of positions 1 and up joined by ", " (a position without row gives an
// empty text), "\n\tRETURNS ", then "PARAMETER n" when the function returns through
// argument n (returnArgument not 0), else the type of position 0 with BY VALUE, BY
// DESCRIPTOR and FREE_IT as its mechanism says; a line feed ends it.
std::string UdfArgumentText(const std::vector<UdfArgument>& arguments, int returnArgument);

class CharacterSets;

// Builds the argument text of function `function` (cursor name) from its
// RDB$FUNCTION_ARGUMENTS rows. The number of positions found, or kBreak.
int GetUdfArgumentText(CDatabase& db, const CharacterSets& charsets, const std::string& function,
                       int returnArgument, std::string* text);

}  // namespace script
