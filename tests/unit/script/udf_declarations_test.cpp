/*
 * Checks the argument list and RETURNS clause that UdfArgumentText builds. The vector index is the
 * argument position, and position 0 describes the result. The second parameter picks the returned
 * position: 0 writes the type of the result, while 2 writes RETURNS PARAMETER 2.
 */
#include "script/passes/udf_declarations.h"

#include <gtest/gtest.h>

namespace script {
namespace {

UdfArgument Arg(int fieldType, int mechanism, int length = 4, const char* charset = nullptr) {
  UdfArgument a;
  // A UdfArgument left at its defaults stands for a position without a row, so this flag must be
  // set.
  a.present = true;
  a.mechanism = mechanism;
  a.type.fieldType = fieldType;
  a.type.length = length;
  a.charsetName = charset;
  return a;
}

TEST(UdfArguments, ReturnsByValueThroughPositionZero) {
  std::vector<UdfArgument> args = {Arg(8, kMechanismByValue), Arg(8, kMechanismByReference)};
  EXPECT_EQ(UdfArgumentText(args, 0), "INTEGER\n\tRETURNS INTEGER BY VALUE\n");
}

TEST(UdfArguments, ReturnsThroughAParameter) {
  UdfArgument text = Arg(40, kMechanismByReference, 400, "UTF8");
  text.type.charLength = 100;
  // Position 2 stays in the list as BLOB although RETURNS names it.
  std::vector<UdfArgument> args = {UdfArgument{}, text, Arg(261, kMechanismBlobStruct, 8)};
  EXPECT_EQ(UdfArgumentText(args, 2), "CSTRING(100) CHARACTER SET UTF8, BLOB\n\tRETURNS PARAMETER 2\n");
}

TEST(UdfArguments, FreeItAndDescriptors) {
  // A negative mechanism adds FREE_IT, and its absolute value still selects the passing form.
  UdfArgument result = Arg(40, -kMechanismByReference, 80);
  std::vector<UdfArgument> args = {result, Arg(40, kMechanismByReference, 80), Arg(7, 1, 2)};
  EXPECT_EQ(UdfArgumentText(args, 0), "CSTRING(80), SMALLINT\n\tRETURNS CSTRING(80) FREE_IT\n");

  args = {Arg(40, -kMechanismByDescriptor, 10, "NONE"), Arg(8, kMechanismByDescriptor),
          Arg(8, kMechanismWithNull)};
  EXPECT_EQ(UdfArgumentText(args, 0),
            "INTEGER BY DESCRIPTOR, INTEGER NULL\n\tRETURNS CSTRING(10) CHARACTER SET NONE BY "
            "DESCRIPTOR FREE_IT\n");
}

TEST(UdfArguments, ExactNumericsAndMissingPositions) {
  UdfArgument money = Arg(8, kMechanismByReference);
  money.type.subType = 1;
  money.type.scale = -2;
  money.type.precision = 9;
  // The empty position 2 keeps its comma, so TIMESTAMP remains third in the list.
  std::vector<UdfArgument> args = {Arg(27, kMechanismByValue, 8), money, UdfArgument{},
                                   Arg(35, kMechanismByReference, 8)};
  EXPECT_EQ(UdfArgumentText(args, 0),
            "NUMERIC(9, 2), , TIMESTAMP\n\tRETURNS DOUBLE PRECISION BY VALUE\n");
  // No row for the result: RETURNS stays without a type.
  EXPECT_EQ(UdfArgumentText({UdfArgument{}, Arg(8, 1)}, 0), "INTEGER\n\tRETURNS \n");
}

}  // namespace
}  // namespace script
