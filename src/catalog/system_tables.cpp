/*
 * Ties the columns of the 31 system tables to the members of their row classes. Every FillRow has
 * the same form: it builds a list of pairs, each a column constant and the member for that column,
 * passes the list to FillFields and returns the int it gets back. The pairs keep the order of the
 * built-in lists in system_columns.cpp and cover each column there that is not a BLOB. A new
 * column therefore needs its list row, constant, member and pair to be added together.
 */
#include "catalog/system_tables.h"

// The two halves of a pair are separate names, and the compiler cannot tell whether they mean the
// same column, so check them by eye when editing. The dollar sign in the member names is an
// extension that GCC, Clang and MSVC accept.
int CRdbDATABASE::FillRow() {
  return FillFields({Bind(kRelationId, RDB$RELATION_ID),
                     Bind(kSecurityClass, RDB$SECURITY_CLASS),
                     Bind(kCharacterSetName, RDB$CHARACTER_SET_NAME)});
}

// Binds 18 of the 28 built-in columns; the other ten are BLOBs. A pair's place is thus not its
// field id: RDB$FIELD_LENGTH is the third pair but the ninth column.
int CRdbFIELDS::FillRow() {
  return FillFields({Bind(kFieldName, RDB$FIELD_NAME), Bind(kQueryName, RDB$QUERY_NAME),
                     Bind(kFieldLength, RDB$FIELD_LENGTH), Bind(kFieldScale, RDB$FIELD_SCALE),
                     Bind(kFieldType, RDB$FIELD_TYPE), Bind(kFieldSubType, RDB$FIELD_SUB_TYPE),
                     Bind(kSystemFlag, RDB$SYSTEM_FLAG),
                     Bind(kSegmentLength, RDB$SEGMENT_LENGTH),
                     Bind(kEditString, RDB$EDIT_STRING),
                     Bind(kExternalLength, RDB$EXTERNAL_LENGTH),
                     Bind(kExternalScale, RDB$EXTERNAL_SCALE),
                     Bind(kExternalType, RDB$EXTERNAL_TYPE), Bind(kDimensions, RDB$DIMENSIONS),
                     Bind(kNullFlag, RDB$NULL_FLAG),
                     Bind(kCharacterLength, RDB$CHARACTER_LENGTH),
                     Bind(kCollationId, RDB$COLLATION_ID),
                     Bind(kCharacterSetId, RDB$CHARACTER_SET_ID),
                     Bind(kFieldPrecision, RDB$FIELD_PRECISION)});
}

// One row is one segment of an index. Rows with the same RDB$INDEX_NAME make up the key, in the
// order of RDB$FIELD_POSITION.
int CRdbINDEX_SEGMENTS::FillRow() {
  return FillFields({Bind(kIndexName, RDB$INDEX_NAME), Bind(kFieldName, RDB$FIELD_NAME),
                     Bind(kFieldPosition, RDB$FIELD_POSITION)});
}

// RDB$FOREIGN_KEY names another index, the one a foreign key refers to. The expression of an
// expression index is held in BLOBs and has no pair here.
int CRdbINDICES::FillRow() {
  return FillFields({Bind(kIndexName, RDB$INDEX_NAME), Bind(kRelationName, RDB$RELATION_NAME),
                     Bind(kIndexId, RDB$INDEX_ID), Bind(kUniqueFlag, RDB$UNIQUE_FLAG),
                     Bind(kSegmentCount, RDB$SEGMENT_COUNT),
                     Bind(kIndexInactive, RDB$INDEX_INACTIVE), Bind(kIndexType, RDB$INDEX_TYPE),
                     Bind(kForeignKey, RDB$FOREIGN_KEY), Bind(kSystemFlag, RDB$SYSTEM_FLAG),
                     Bind(kStatistics, RDB$STATISTICS)});
}

// The row carries no data type or length of its own. RDB$FIELD_SOURCE leads to them: it holds the
// RDB$FIELD_NAME of a row in CRdbFIELDS.
int CRdbRELATION_FIELDS::FillRow() {
  return FillFields({Bind(kFieldName, RDB$FIELD_NAME), Bind(kRelationName, RDB$RELATION_NAME),
                     Bind(kFieldSource, RDB$FIELD_SOURCE), Bind(kQueryName, RDB$QUERY_NAME),
                     Bind(kBaseField, RDB$BASE_FIELD), Bind(kEditString, RDB$EDIT_STRING),
                     Bind(kFieldPosition, RDB$FIELD_POSITION),
                     Bind(kUpdateFlag, RDB$UPDATE_FLAG), Bind(kFieldId, RDB$FIELD_ID),
                     Bind(kViewContext, RDB$VIEW_CONTEXT), Bind(kSystemFlag, RDB$SYSTEM_FLAG),
                     Bind(kSecurityClass, RDB$SECURITY_CLASS),
                     Bind(kComplexName, RDB$COMPLEX_NAME), Bind(kNullFlag, RDB$NULL_FLAG),
                     Bind(kCollationId, RDB$COLLATION_ID)});
}

// RDB$SYSTEM_FLAG is the value IsUserDataRelation judges: 0 and 2 pass, 1 does not.
// RDB$RELATION_ID and RDB$RELATION_NAME together link tables keyed by number, such as RDB$FORMATS,
// with those keyed by name.
int CRdbRELATIONS::FillRow() {
  return FillFields({Bind(kRelationId, RDB$RELATION_ID), Bind(kSystemFlag, RDB$SYSTEM_FLAG),
                     Bind(kDbkeyLength, RDB$DBKEY_LENGTH), Bind(kFormat, RDB$FORMAT),
                     Bind(kFieldId, RDB$FIELD_ID), Bind(kRelationName, RDB$RELATION_NAME),
                     Bind(kSecurityClass, RDB$SECURITY_CLASS),
                     Bind(kExternalFile, RDB$EXTERNAL_FILE), Bind(kOwnerName, RDB$OWNER_NAME),
                     Bind(kDefaultClass, RDB$DEFAULT_CLASS), Bind(kFlags, RDB$FLAGS)});
}

// RDB$VIEW_CONTEXT numbers the relations inside one view, so it identifies a row only together
// with RDB$VIEW_NAME. CRdbRELATION_FIELDS binds a column of the same name.
int CRdbVIEW_RELATIONS::FillRow() {
  return FillFields({Bind(kViewName, RDB$VIEW_NAME), Bind(kRelationName, RDB$RELATION_NAME),
                     Bind(kViewContext, RDB$VIEW_CONTEXT),
                     Bind(kContextName, RDB$CONTEXT_NAME)});
}

// Relation id and format number identify the row. RDB$DESCRIPTOR is a BLOB and has no pair, so the
// row tells that a format exists but not what it contains.
int CRdbFORMATS::FillRow() {
  return FillFields({Bind(kRelationId, RDB$RELATION_ID), Bind(kFormat, RDB$FORMAT)});
}

// The single pair is the class name; the access list itself, RDB$ACL, is a BLOB and is not bound.
int CRdbSECURITY_CLASSES::FillRow() {
  return FillFields({Bind(kSecurityClass, RDB$SECURITY_CLASS)});
}

int CRdbFILES::FillRow() {
  return FillFields({Bind(kFileName, RDB$FILE_NAME), Bind(kFileSequence, RDB$FILE_SEQUENCE),
                     Bind(kFileStart, RDB$FILE_START), Bind(kFileLength, RDB$FILE_LENGTH),
                     Bind(kFileFlags, RDB$FILE_FLAGS), Bind(kShadowNumber, RDB$SHADOW_NUMBER)});
}

// A number in RDB$TYPE has a meaning only for the column named in RDB$FIELD_NAME, so a lookup
// needs both.
int CRdbTYPES::FillRow() {
  return FillFields({Bind(kFieldName, RDB$FIELD_NAME), Bind(kType, RDB$TYPE),
                     Bind(kTypeName, RDB$TYPE_NAME), Bind(kSystemFlag, RDB$SYSTEM_FLAG)});
}

// The trigger's source and BLR are BLOBs and stay out of the row; what is bound tells where, when
// and in what sequence the trigger fires.
int CRdbTRIGGERS::FillRow() {
  return FillFields({Bind(kTriggerName, RDB$TRIGGER_NAME),
                     Bind(kRelationName, RDB$RELATION_NAME),
                     Bind(kTriggerSequence, RDB$TRIGGER_SEQUENCE),
                     Bind(kTriggerType, RDB$TRIGGER_TYPE),
                     Bind(kTriggerInactive, RDB$TRIGGER_INACTIVE),
                     Bind(kSystemFlag, RDB$SYSTEM_FLAG), Bind(kFlags, RDB$FLAGS)});
}

// Each of the two object names comes with its own type column, because objects of different kinds
// may share a name.
int CRdbDEPENDENCIES::FillRow() {
  return FillFields({Bind(kDependentName, RDB$DEPENDENT_NAME),
                     Bind(kDependedOnName, RDB$DEPENDED_ON_NAME),
                     Bind(kFieldName, RDB$FIELD_NAME), Bind(kDependentType, RDB$DEPENDENT_TYPE),
                     Bind(kDependedOnType, RDB$DEPENDED_ON_TYPE)});
}

// The arguments are rows of CRdbFUNCTION_ARGUMENTS with the same RDB$FUNCTION_NAME;
// RDB$RETURN_ARGUMENT refers to one of them by its position.
int CRdbFUNCTIONS::FillRow() {
  return FillFields({Bind(kFunctionName, RDB$FUNCTION_NAME),
                     Bind(kFunctionType, RDB$FUNCTION_TYPE), Bind(kQueryName, RDB$QUERY_NAME),
                     Bind(kModuleName, RDB$MODULE_NAME), Bind(kEntrypoint, RDB$ENTRYPOINT),
                     Bind(kReturnArgument, RDB$RETURN_ARGUMENT),
                     Bind(kSystemFlag, RDB$SYSTEM_FLAG)});
}

// This list has no BLOB, so all ten columns are bound. Unlike a relation column, an argument
// carries its type, scale and length in its own row.
int CRdbFUNCTION_ARGUMENTS::FillRow() {
  return FillFields({Bind(kFunctionName, RDB$FUNCTION_NAME),
                     Bind(kArgumentPosition, RDB$ARGUMENT_POSITION),
                     Bind(kMechanism, RDB$MECHANISM), Bind(kFieldType, RDB$FIELD_TYPE),
                     Bind(kFieldScale, RDB$FIELD_SCALE), Bind(kFieldLength, RDB$FIELD_LENGTH),
                     Bind(kFieldSubType, RDB$FIELD_SUB_TYPE),
                     Bind(kCharacterSetId, RDB$CHARACTER_SET_ID),
                     Bind(kFieldPrecision, RDB$FIELD_PRECISION),
                     Bind(kCharacterLength, RDB$CHARACTER_LENGTH)});
}

int CRdbFILTERS::FillRow() {
  return FillFields({Bind(kFunctionName, RDB$FUNCTION_NAME), Bind(kModuleName, RDB$MODULE_NAME),
                     Bind(kEntrypoint, RDB$ENTRYPOINT), Bind(kInputSubType, RDB$INPUT_SUB_TYPE),
                     Bind(kOutputSubType, RDB$OUTPUT_SUB_TYPE),
                     Bind(kSystemFlag, RDB$SYSTEM_FLAG)});
}

int CRdbTRIGGER_MESSAGES::FillRow() {
  return FillFields({Bind(kTriggerName, RDB$TRIGGER_NAME),
                     Bind(kMessageNumber, RDB$MESSAGE_NUMBER), Bind(kMessage, RDB$MESSAGE)});
}

// RDB$RELATION_NAME can also hold the name of an object that is not a relation, so read it
// together with RDB$OBJECT_TYPE, and RDB$USER together with RDB$USER_TYPE.
int CRdbUSER_PRIVILEGES::FillRow() {
  return FillFields({Bind(kUser, RDB$USER), Bind(kGrantor, RDB$GRANTOR),
                     Bind(kPrivilege, RDB$PRIVILEGE), Bind(kGrantOption, RDB$GRANT_OPTION),
                     Bind(kRelationName, RDB$RELATION_NAME), Bind(kFieldName, RDB$FIELD_NAME),
                     Bind(kUserType, RDB$USER_TYPE), Bind(kObjectType, RDB$OBJECT_TYPE)});
}

int CRdbTRANSACTIONS::FillRow() {
  return FillFields({Bind(kTransactionId, RDB$TRANSACTION_ID),
                     Bind(kTransactionState, RDB$TRANSACTION_STATE),
                     Bind(kTimestamp, RDB$TIMESTAMP)});
}

int CRdbGENERATORS::FillRow() {
  return FillFields({Bind(kGeneratorName, RDB$GENERATOR_NAME),
                     Bind(kGeneratorId, RDB$GENERATOR_ID), Bind(kSystemFlag, RDB$SYSTEM_FLAG)});
}

// An array field has one row for each dimension, told apart by RDB$DIMENSION, with the bounds
// stored as 32-bit integers.
int CRdbFIELD_DIMENSIONS::FillRow() {
  return FillFields({Bind(kFieldName, RDB$FIELD_NAME), Bind(kDimension, RDB$DIMENSION),
                     Bind(kLowerBound, RDB$LOWER_BOUND), Bind(kUpperBound, RDB$UPPER_BOUND)});
}

// RDB$INDEX_NAME links a key constraint to its index. Constraints that need more detail have a row
// under the same RDB$CONSTRAINT_NAME in CRdbREF_CONSTRAINTS or CRdbCHECK_CONSTRAINTS.
int CRdbRELATION_CONSTRAINTS::FillRow() {
  return FillFields({Bind(kConstraintName, RDB$CONSTRAINT_NAME),
                     Bind(kConstraintType, RDB$CONSTRAINT_TYPE),
                     Bind(kRelationName, RDB$RELATION_NAME), Bind(kDeferrable, RDB$DEFERRABLE),
                     Bind(kInitiallyDeferred, RDB$INITIALLY_DEFERRED),
                     Bind(kIndexName, RDB$INDEX_NAME)});
}

// RDB$CONST_NAME_UQ names the unique or primary key constraint referred to. The referring and
// referenced tables are found by looking up both constraint names in CRdbRELATION_CONSTRAINTS.
int CRdbREF_CONSTRAINTS::FillRow() {
  return FillFields({Bind(kConstraintName, RDB$CONSTRAINT_NAME),
                     Bind(kConstNameUq, RDB$CONST_NAME_UQ),
                     Bind(kMatchOption, RDB$MATCH_OPTION), Bind(kUpdateRule, RDB$UPDATE_RULE),
                     Bind(kDeleteRule, RDB$DELETE_RULE)});
}

int CRdbCHECK_CONSTRAINTS::FillRow() {
  return FillFields({Bind(kConstraintName, RDB$CONSTRAINT_NAME),
                     Bind(kTriggerName, RDB$TRIGGER_NAME)});
}

// Shares the name, sequence, length and flags columns with CRdbFILES, but has partition columns in
// place of the start page and shadow number.
int CRdbLOG_FILES::FillRow() {
  return FillFields({Bind(kFileName, RDB$FILE_NAME), Bind(kFileSequence, RDB$FILE_SEQUENCE),
                     Bind(kFileLength, RDB$FILE_LENGTH),
                     Bind(kFilePartitions, RDB$FILE_PARTITIONS),
                     Bind(kFilePOffset, RDB$FILE_P_OFFSET), Bind(kFileFlags, RDB$FILE_FLAGS)});
}

// Source, BLR and runtime data are BLOBs without a pair. The input and output counts are bound,
// and the parameters themselves are rows of CRdbPROCEDURE_PARAMETERS.
int CRdbPROCEDURES::FillRow() {
  return FillFields({Bind(kProcedureName, RDB$PROCEDURE_NAME),
                     Bind(kProcedureId, RDB$PROCEDURE_ID),
                     Bind(kProcedureInputs, RDB$PROCEDURE_INPUTS),
                     Bind(kProcedureOutputs, RDB$PROCEDURE_OUTPUTS),
                     Bind(kSecurityClass, RDB$SECURITY_CLASS), Bind(kOwnerName, RDB$OWNER_NAME),
                     Bind(kSystemFlag, RDB$SYSTEM_FLAG)});
}

// RDB$PARAMETER_NUMBER counts inputs and outputs separately, so RDB$PARAMETER_TYPE is needed as
// well to identify a parameter within its procedure.
int CRdbPROCEDURE_PARAMETERS::FillRow() {
  return FillFields({Bind(kParameterName, RDB$PARAMETER_NAME),
                     Bind(kProcedureName, RDB$PROCEDURE_NAME),
                     Bind(kParameterNumber, RDB$PARAMETER_NUMBER),
                     Bind(kParameterType, RDB$PARAMETER_TYPE),
                     Bind(kFieldSource, RDB$FIELD_SOURCE), Bind(kSystemFlag, RDB$SYSTEM_FLAG)});
}

int CRdbCHARACTER_SETS::FillRow() {
  return FillFields({Bind(kCharacterSetName, RDB$CHARACTER_SET_NAME),
                     Bind(kFormOfUse, RDB$FORM_OF_USE),
                     Bind(kNumberOfCharacters, RDB$NUMBER_OF_CHARACTERS),
                     Bind(kDefaultCollateName, RDB$DEFAULT_COLLATE_NAME),
                     Bind(kCharacterSetId, RDB$CHARACTER_SET_ID),
                     Bind(kSystemFlag, RDB$SYSTEM_FLAG), Bind(kFunctionName, RDB$FUNCTION_NAME),
                     Bind(kBytesPerCharacter, RDB$BYTES_PER_CHARACTER)});
}

// Collation ids repeat from one character set to the next, so a collation is identified by
// RDB$CHARACTER_SET_ID and RDB$COLLATION_ID together.
int CRdbCOLLATIONS::FillRow() {
  return FillFields({Bind(kCollationName, RDB$COLLATION_NAME),
                     Bind(kCollationId, RDB$COLLATION_ID),
                     Bind(kCharacterSetId, RDB$CHARACTER_SET_ID),
                     Bind(kCollationAttributes, RDB$COLLATION_ATTRIBUTES),
                     Bind(kSystemFlag, RDB$SYSTEM_FLAG),
                     Bind(kFunctionName, RDB$FUNCTION_NAME)});
}

int CRdbEXCEPTIONS::FillRow() {
  return FillFields({Bind(kExceptionName, RDB$EXCEPTION_NAME),
                     Bind(kExceptionNumber, RDB$EXCEPTION_NUMBER), Bind(kMessage, RDB$MESSAGE),
                     Bind(kSystemFlag, RDB$SYSTEM_FLAG)});
}

// The built-in list for roles has just these two columns. Who holds a role is recorded in
// RDB$USER_PRIVILEGES, not in this row.
int CRdbROLES::FillRow() {
  return FillFields({Bind(kRoleName, RDB$ROLE_NAME), Bind(kOwnerName, RDB$OWNER_NAME)});
}
