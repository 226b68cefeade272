/*
 * Checks how the stored description of a column type becomes SQL type text. The tests build a
 * StoredType with Type(), set extra fields where needed, and compare the name, size, character set
 * and array bounds with exact strings. Blanks count in these comparisons, since JoinTypeText sets
 * the pieces side by side without trimming them. ColumnTypeText yields the compact form, with no
 * blanks left over. The tests share no state and can run in any order.
 */
#include "script/passes/type_text.h"

#include <gtest/gtest.h>

namespace script {
namespace {

// Arguments follow the order type, sub type, length, scale, precision, so Type(16, 1, 8, -2, 12)
// is an 8-byte NUMERIC(12, 2). Fields without a parameter, such as charLength and segmentLength,
// keep their defaults until a test sets them.
StoredType Type(int fieldType, int subType = 0, int length = 0, int scale = 0, int precision = 0) {
  StoredType type;
  type.fieldType = fieldType;
  type.subType = subType;
  type.length = length;
  type.scale = scale;
  type.precision = precision;
  return type;
}

TEST(TypeText, NamesEveryStoredTypeCode) {
  // GetSqlTypeName gets no scale, so code 16 with sub type 0 is DECIMAL here; TypeNameText sees
  // the whole type and can tell BIGINT apart. Codes 9 and 0 show that an unlisted code still
  // yields a name.
  struct Case {
    int fieldType, subType;
    const char* name;
  } cases[] = {
      {7, 0, "SMALLINT"},    {8, 0, "INTEGER"},    {10, 0, "FLOAT"},
      {12, 0, "DATE"},       {13, 0, "TIME"},      {14, 0, "CHAR"},
      {16, 1, "NUMERIC"},    {16, 2, "DECIMAL"},   {16, 0, "DECIMAL"},
      {23, 0, "BOOLEAN"},    {17, 0, "BOOLEAN"},   {27, 0, "DOUBLE PRECISION"},
      {35, 0, "TIMESTAMP"},  {37, 0, "VARCHAR"},   {40, 0, "CSTRING"},
      {261, 1, "BLOB"},      {9, 0, "UNKNOWN"},    {0, 0, "UNKNOWN"},
  };
  for (const Case& c : cases) {
    // The old content proves that the name is written into the buffer as well as returned. DOUBLE
    // PRECISION, the longest name here, takes 16 characters and the closing zero, which fills all
    // 17 bytes.
    char buffer[17] = "garbage";
    EXPECT_STREQ(GetSqlTypeName(c.fieldType, c.subType, buffer), c.name) << c.fieldType;
    EXPECT_STREQ(buffer, c.name);
  }
  EXPECT_STREQ(GetSqlTypeName(8, 0), "INTEGER");
}

// Exact numerics keep precision and scale whatever integer holds them; without a
// stored precision the storage's digits are used, and BIGINT has no size.
TEST(TypeText, ExactNumericsKeepPrecisionAndScale) {
  // Scale is stored negative and printed positive. A precision of 0 counts as missing and gives
  // way to the digits of the storage, 9 for the 4-byte integer and 4 for the 2-byte one. With sub
  // type 0, a scale other than 0 is enough to make the type DECIMAL.
  struct Case {
    StoredType type;
    const char* name;
    const char* size;
  } cases[] = {
      {Type(16, 1, 8, -2, 12), "NUMERIC", "(12, 2) "},
      {Type(16, 0, 8, -3, 18), "DECIMAL", "(18, 3) "},
      {Type(8, 2, 4, -1, 5), "DECIMAL", "(5, 1) "},
      {Type(8, 1, 4, -2, 0), "NUMERIC", "(9, 2) "},
      {Type(7, 1, 2, -2, 4), "NUMERIC", "(4, 2) "},
      {Type(7, 0, 2, -1, 0), "DECIMAL", "(4, 1) "},
      {Type(16, 0, 8, 0, 0), "BIGINT", ""},
      {Type(16, 0, 8, 0, 19), "BIGINT", ""},
      {Type(8, 0, 4, 0, 0), "INTEGER", ""},
      {Type(7, 0, 2, 0, 0), "SMALLINT", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TypeNameText(c.type), c.name);
    // A size that is not empty ends in a blank of its own.
    EXPECT_EQ(TypeSizeText(c.type), c.size);
  }
}

// charLength wins where it is set: 40 bytes with charLength 10 give 10. Otherwise the byte length
// is divided by bytesPerCharacter, 40 / 4 = 10.
TEST(TypeText, TextTypesAreSizedInCharacters) {
  StoredType utf8 = Type(37, 0, 40);
  utf8.charLength = 10;
  EXPECT_EQ(TypeSizeText(utf8), "(10) ");
  StoredType noCharLength = Type(14, 0, 40);
  noCharLength.bytesPerCharacter = 4;
  EXPECT_EQ(TypeSizeText(noCharLength), "(10) ");
  EXPECT_EQ(TypeSizeText(Type(14, 0, 3)), "(3) ");
}

TEST(TypeText, BlobsUseTheSubTypeFormThatTakesACharacterSet) {
  StoredType memo = Type(261, 1, 8);
  memo.segmentLength = 80;
  EXPECT_EQ(TypeSizeText(memo), "SUB_TYPE 1 SEGMENT SIZE 80 ");
  EXPECT_EQ(CharacterSetText(memo, "WIN1252"), "CHARACTER SET WIN1252");
  // For a blob, NONE and null both drop the clause, while a CHAR with a null name gets CHARACTER
  // SET NONE.
  EXPECT_EQ(CharacterSetText(memo, "NONE"), "");
  EXPECT_EQ(CharacterSetText(memo, nullptr), "");
  // Binary blobs carry no character set at all.
  EXPECT_EQ(CharacterSetText(Type(261, 0, 8), "UTF8"), "");
  EXPECT_EQ(JoinTypeText(TypeNameText(memo), TypeSizeText(memo), "", ""),
            "BLOB SUB_TYPE 1 SEGMENT SIZE 80   ");
}

TEST(TypeText, CharacterSetOfTextTypes) {
  EXPECT_EQ(CharacterSetText(Type(37, 0, 20), "WIN1252"), "CHARACTER SET WIN1252");
  EXPECT_EQ(CharacterSetText(Type(14, 0, 20), nullptr), "CHARACTER SET NONE");
  EXPECT_EQ(CharacterSetText(Type(8), "UTF8"), "");
  // A name that does not stand bare is quoted; the cursor's doubled apostrophe is undone.
  EXPECT_EQ(CharacterSetText(Type(14, 0, 1), "my''set"), "CHARACTER SET \"my'set\"");
}

// One blank goes between neighbouring pieces even if they are empty, so INTEGER is followed by
// three. The three after (20) are its own and the two around the empty third piece.
TEST(TypeText, JoinKeepsTheBlanksOfEmptyPieces) {
  EXPECT_EQ(JoinTypeText("INTEGER", "", "", ""), "INTEGER   ");
  EXPECT_EQ(JoinTypeText("VARCHAR", "(20) ", "", "CHARACTER SET WIN1252"),
            "VARCHAR (20)   CHARACTER SET WIN1252");
}

TEST(TypeText, ArrayBoundsInDimensionOrder) {
  // Bounds are padded to five digits with the minus sign in front, so -3 becomes -00003.
  EXPECT_EQ(ArrayBoundsText({std::pair(1, 10), std::pair(0, 5)}), "[00001:00010, 00000:00005]");
  EXPECT_EQ(ArrayBoundsText({std::pair(-3, 3)}), "[-00003:00003]");
  // A dimension without a row is left out rather than leaving a dangling separator.
  EXPECT_EQ(ArrayBoundsText({std::pair(1, 2), std::nullopt}), "[00001:00002]");
  // When no dimension has a row, the brackets are dropped too.
  EXPECT_EQ(ArrayBoundsText({std::nullopt, std::nullopt}), "");
  EXPECT_EQ(ArrayBoundsText({}), "");
}

TEST(TypeText, CompactColumnTypes) {
  // Sub type 0 with a scale reads NUMERIC in this form, where TypeNameText says DECIMAL.
  StoredType computed = Type(16, 0, 8, -2, 18);
  EXPECT_EQ(ColumnTypeText(computed, nullptr), "NUMERIC(18, 2)");
  StoredType name = Type(37, 0, 80);
  name.charLength = 20;
  EXPECT_EQ(ColumnTypeText(name, "UTF8"), "VARCHAR(20) CHARACTER SET UTF8");
  // A null name leaves the clause out here instead of writing NONE.
  EXPECT_EQ(ColumnTypeText(name, nullptr), "VARCHAR(20)");
  StoredType memo = Type(261, 1, 8);
  memo.segmentLength = 80;
  EXPECT_EQ(ColumnTypeText(memo, "NONE"), "BLOB SUB_TYPE 1 SEGMENT SIZE 80");
  EXPECT_EQ(ColumnTypeText(Type(16, 0, 8), nullptr), "BIGINT");
  EXPECT_EQ(ColumnTypeText(Type(35), nullptr), "TIMESTAMP");
}

}  // namespace
}  // namespace script

namespace script {
namespace {

// The types Firebird 4 added, as domains, parameters and computed columns write them.
TEST(TypeText, Firebird4Types) {
  // For code 26 a missing precision becomes 38, as in DECIMAL(38, 2).
  struct Case {
    StoredType type;
    const char* text;
  } cases[] = {
      {Type(26, 0, 16, 0, 0), "INT128"},
      {Type(26, 1, 16, -4, 38), "NUMERIC(38, 4)"},
      {Type(26, 2, 16, -2, 0), "DECIMAL(38, 2)"},
      {Type(24, 0, 8), "DECFLOAT(16)"},
      {Type(25, 0, 16), "DECFLOAT(34)"},
      {Type(28, 0, 8), "TIME WITH TIME ZONE"},
      {Type(29, 0, 12), "TIMESTAMP WITH TIME ZONE"},
  };
  for (const Case& c : cases) EXPECT_EQ(ColumnTypeText(c.type, nullptr), c.text) << c.text;
  // TIMESTAMP WITH TIME ZONE has 24 characters, more than the 17-byte buffer of the first test
  // holds, so the size comes from kSqlTypeNameSize.
  char buffer[kSqlTypeNameSize];
  EXPECT_STREQ(GetSqlTypeName(29, 0, buffer), "TIMESTAMP WITH TIME ZONE");
}

}  // namespace
}  // namespace script
