// The 31 system tables of the catalog, one class per table, named after it
// (CRdbRELATION_FIELDS reads RDB$RELATION_FIELDS). Each class knows its relation id
// and built-in column list (through CSysTable), names its columns' indexes, and holds
// one current-row field per non-BLOB column, named after the column, that FillRow
// copies from the row the cursor stands on:
//
//   for (t.MoveFirstFill(); !t.AtEnd(); t.MoveNextFill()) use(t.RDB$FIELD_NAME, ...);
//
// Text fields hold the text as the cursor hands it out (trailing blanks removed,
// every apostrophe doubled) and are sized for the longest form of their column in any
// version (twice its byte length plus the terminator). Integer fields are as wide as
// the widest form of their column (RDB$TRIGGER_TYPE and RDB$TRANSACTION_ID are 64-bit
// in Firebird 3). A field keeps its value when its column cannot be read, so after
// the last row the fields still hold that row. BLOB columns have no field: read their
// blob with ReadBlobColumn (blob id with ReadBlobId).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "catalog/relation_sources.h"
#include "catalog/sys_table.h"
#include "ods/database_pages.h"
#include "ods/layout.h"

// Room for a name column's text: the longest name (252 bytes in ODS 13) with every byte
// doubled.
constexpr int kNameText = 2 * ods::kNameLength13 + 1;

class CRdbFIELDS;

// RDB$DATABASE.
class CRdbDATABASE : public CSysTable {
 public:
  CRdbDATABASE() : CSysTable(catalog::kRelDatabase) {}
  int FillRow() override;

  enum Column : uint32_t { kDescription = 0, kRelationId = 1, kSecurityClass = 2,
    kCharacterSetName = 3 };

  int16_t RDB$RELATION_ID = 0;
  char RDB$SECURITY_CLASS[kNameText] = {};
  char RDB$CHARACTER_SET_NAME[kNameText] = {};
};

// RDB$FIELDS.
class CRdbFIELDS : public CSysTable {
 public:
  CRdbFIELDS() : CSysTable(catalog::kRelFields) {}
  int FillRow() override;

  // Fills the type of `column` from the RDB$FIELDS row of its domain: computed flag,
  // scale, precision (at least the digits after the point), RDB$FIELD_TYPE, length
  // (a BLOB's segment length), character length, sub-type and type code. kOk; the
  // Locate result when no row has the domain's name (kNotFound), kBreak.
  int FillDomainInfo(const char* domain, FieldInfo& column);

  enum Column : uint32_t { kFieldName = 0, kQueryName = 1, kValidationBlr = 2,
    kValidationSource = 3, kComputedBlr = 4, kComputedSource = 5, kDefaultValue = 6,
    kDefaultSource = 7, kFieldLength = 8, kFieldScale = 9, kFieldType = 10, kFieldSubType = 11,
    kMissingValue = 12, kMissingSource = 13, kDescription = 14, kSystemFlag = 15,
    kQueryHeader = 16, kSegmentLength = 17, kEditString = 18, kExternalLength = 19,
    kExternalScale = 20, kExternalType = 21, kDimensions = 22, kNullFlag = 23,
    kCharacterLength = 24, kCollationId = 25, kCharacterSetId = 26, kFieldPrecision = 27 };

  char RDB$FIELD_NAME[kNameText] = {};
  char RDB$QUERY_NAME[kNameText] = {};
  int16_t RDB$FIELD_LENGTH = 0;
  int16_t RDB$FIELD_SCALE = 0;
  int16_t RDB$FIELD_TYPE = 0;
  int16_t RDB$FIELD_SUB_TYPE = 0;
  int32_t RDB$SYSTEM_FLAG = 0;
  int16_t RDB$SEGMENT_LENGTH = 0;
  char RDB$EDIT_STRING[255] = {};
  int16_t RDB$EXTERNAL_LENGTH = 0;
  int16_t RDB$EXTERNAL_SCALE = 0;
  int16_t RDB$EXTERNAL_TYPE = 0;
  int16_t RDB$DIMENSIONS = 0;
  int16_t RDB$NULL_FLAG = 0;
  int16_t RDB$CHARACTER_LENGTH = 0;
  int16_t RDB$COLLATION_ID = 0;
  int16_t RDB$CHARACTER_SET_ID = 0;
  int16_t RDB$FIELD_PRECISION = 0;
};

// RDB$INDEX_SEGMENTS.
class CRdbINDEX_SEGMENTS : public CSysTable {
 public:
  CRdbINDEX_SEGMENTS() : CSysTable(catalog::kRelIndexSegments) {}
  int FillRow() override;

  enum Column : uint32_t { kIndexName = 0, kFieldName = 1, kFieldPosition = 2 };

  char RDB$INDEX_NAME[kNameText] = {};
  char RDB$FIELD_NAME[kNameText] = {};
  int16_t RDB$FIELD_POSITION = 0;
};

// RDB$INDICES.
class CRdbINDICES : public CSysTable {
 public:
  CRdbINDICES() : CSysTable(catalog::kRelIndices) {}
  int FillRow() override;

  enum Column : uint32_t { kIndexName = 0, kRelationName = 1, kIndexId = 2, kUniqueFlag = 3,
    kDescription = 4, kSegmentCount = 5, kIndexInactive = 6, kIndexType = 7, kForeignKey = 8,
    kSystemFlag = 9, kExpressionBlr = 10, kExpressionSource = 11, kStatistics = 12 };

  char RDB$INDEX_NAME[kNameText] = {};
  char RDB$RELATION_NAME[kNameText] = {};
  int16_t RDB$INDEX_ID = 0;
  int16_t RDB$UNIQUE_FLAG = 0;
  int16_t RDB$SEGMENT_COUNT = 0;
  int16_t RDB$INDEX_INACTIVE = 0;
  int16_t RDB$INDEX_TYPE = 0;
  char RDB$FOREIGN_KEY[kNameText] = {};
  int16_t RDB$SYSTEM_FLAG = 0;
  double RDB$STATISTICS = 0;
};

// RDB$RELATION_FIELDS.
class CRdbRELATION_FIELDS : public CSysTable {
 public:
  CRdbRELATION_FIELDS() : CSysTable(catalog::kRelRelationFields) {}
  int FillRow() override;

  // Appends to props.columns one FieldInfo per RDB$RELATION_FIELDS row of the table
  // `tableName` (as the cursor hands names out), typed by FillDomainInfo on `domains`,
  // and sorts them by RDB$FIELD_POSITION (stable). kOk; kNoCatalog when the table has
  // no rows at all; kNotFound when no row belongs to the table; kBreak.
  int GetFieldsInfo(const char* tableName, TableProperties& props, CRdbFIELDS& domains);

  enum Column : uint32_t { kFieldName = 0, kRelationName = 1, kFieldSource = 2, kQueryName = 3,
    kBaseField = 4, kEditString = 5, kFieldPosition = 6, kQueryHeader = 7, kUpdateFlag = 8,
    kFieldId = 9, kViewContext = 10, kDescription = 11, kDefaultValue = 12, kSystemFlag = 13,
    kSecurityClass = 14, kComplexName = 15, kNullFlag = 16, kDefaultSource = 17,
    kCollationId = 18 };

  char RDB$FIELD_NAME[kNameText] = {};
  char RDB$RELATION_NAME[kNameText] = {};
  char RDB$FIELD_SOURCE[kNameText] = {};
  char RDB$QUERY_NAME[kNameText] = {};
  char RDB$BASE_FIELD[kNameText] = {};
  char RDB$EDIT_STRING[255] = {};
  int16_t RDB$FIELD_POSITION = 0;
  int16_t RDB$UPDATE_FLAG = 0;
  int16_t RDB$FIELD_ID = 0;
  int16_t RDB$VIEW_CONTEXT = 0;
  int16_t RDB$SYSTEM_FLAG = 0;
  char RDB$SECURITY_CLASS[kNameText] = {};
  char RDB$COMPLEX_NAME[kNameText] = {};
  int16_t RDB$NULL_FLAG = 0;
  int16_t RDB$COLLATION_ID = 0;
};

// RDB$RELATIONS.
class CRdbRELATIONS : public CSysTable {
 public:
  CRdbRELATIONS() : CSysTable(catalog::kRelRelations) {}
  int FillRow() override;

  // The table pass: walks RDB$RELATIONS, opens every table that is neither a view nor
  // a system relation and calls its Create (the catalog's NewUserTable decides what
  // that writes). The result of the last Create (kOk when there was none); kNoCatalog
  // when RDB$RELATIONS has no row; kBreak; kWriteFailed as soon as a Create returns it.
  int Create() override;
  // Writes one user table (its Create), counts it and records its definition. kOk, or
  // kBreak / kWriteFailed to end the pass; *result receives the table's Create result.
  int WriteTable(std::unique_ptr<CTable> table, TableDefinition& definition, int* result);
  // Fills props for relation `relationId`: name, system flag, columns, stored formats
  // and block list. kOk or the GetTableFormat result; kNotFound when no row has the
  // id; the GetFieldsInfo result when that failed; kBreak.
  int GetTableProperties(uint32_t relationId, TableProperties& props);

  enum Column : uint32_t { kViewBlr = 0, kViewSource = 1, kDescription = 2, kRelationId = 3,
    kSystemFlag = 4, kDbkeyLength = 5, kFormat = 6, kFieldId = 7, kRelationName = 8,
    kSecurityClass = 9, kExternalFile = 10, kRuntime = 11, kExternalDescription = 12,
    kOwnerName = 13, kDefaultClass = 14, kFlags = 15 };

  int16_t RDB$RELATION_ID = 0;
  int16_t RDB$SYSTEM_FLAG = 0;
  int16_t RDB$DBKEY_LENGTH = 0;
  int16_t RDB$FORMAT = 0;
  int16_t RDB$FIELD_ID = 0;
  char RDB$RELATION_NAME[kNameText] = {};
  char RDB$SECURITY_CLASS[kNameText] = {};
  char RDB$EXTERNAL_FILE[511] = {};
  char RDB$OWNER_NAME[kNameText] = {};
  char RDB$DEFAULT_CLASS[kNameText] = {};
  int16_t RDB$FLAGS = 0;
};

// RDB$VIEW_RELATIONS.
class CRdbVIEW_RELATIONS : public CSysTable {
 public:
  CRdbVIEW_RELATIONS() : CSysTable(catalog::kRelViewRelations) {}
  int FillRow() override;

  enum Column : uint32_t { kViewName = 0, kRelationName = 1, kViewContext = 2, kContextName = 3
    };

  char RDB$VIEW_NAME[kNameText] = {};
  char RDB$RELATION_NAME[kNameText] = {};
  int16_t RDB$VIEW_CONTEXT = 0;
  char RDB$CONTEXT_NAME[511] = {};
};

// RDB$FORMATS.
class CRdbFORMATS : public CSysTable {
 public:
  CRdbFORMATS() : CSysTable(catalog::kRelFormats) {}
  int FillRow() override;

  // Reads every stored format of relation `relationId` into props.formats, in the
  // order of the RDB$FORMATS rows. kOk or kBreak (the formats read so far stay).
  int GetTableFormat(uint32_t relationId, TableProperties& props);

  enum Column : uint32_t { kRelationId = 0, kFormat = 1, kDescriptor = 2 };

  int16_t RDB$RELATION_ID = 0;
  int16_t RDB$FORMAT = 0;
};

// RDB$SECURITY_CLASSES.
class CRdbSECURITY_CLASSES : public CSysTable {
 public:
  CRdbSECURITY_CLASSES() : CSysTable(catalog::kRelSecurityClasses) {}
  int FillRow() override;

  enum Column : uint32_t { kSecurityClass = 0, kAcl = 1, kDescription = 2 };

  char RDB$SECURITY_CLASS[kNameText] = {};
};

// RDB$FILES.
class CRdbFILES : public CSysTable {
 public:
  CRdbFILES() : CSysTable(catalog::kRelFiles) {}
  int FillRow() override;

  // Completes the file table from the rows of RDB$FILES: the first page and page
  // count of each continuation file named by a row (shadow files left out). A file
  // the header chain did not reach (a damaged header) is opened here, by its stored
  // path or beside the primary file, and its pages are scanned. kOk; 1 when the
  // table has no readable row; kBreak.
  int LoadFileTable(std::vector<FileEntry>& files);

  enum Column : uint32_t { kFileName = 0, kFileSequence = 1, kFileStart = 2, kFileLength = 3,
    kFileFlags = 4, kShadowNumber = 5 };

  char RDB$FILE_NAME[511] = {};
  int16_t RDB$FILE_SEQUENCE = 0;
  int32_t RDB$FILE_START = 0;
  int32_t RDB$FILE_LENGTH = 0;
  int16_t RDB$FILE_FLAGS = 0;
  int16_t RDB$SHADOW_NUMBER = 0;
};

// RDB$TYPES.
class CRdbTYPES : public CSysTable {
 public:
  CRdbTYPES() : CSysTable(catalog::kRelTypes) {}
  int FillRow() override;

  enum Column : uint32_t { kFieldName = 0, kType = 1, kTypeName = 2, kDescription = 3,
    kSystemFlag = 4 };

  char RDB$FIELD_NAME[kNameText] = {};
  int16_t RDB$TYPE = 0;
  char RDB$TYPE_NAME[kNameText] = {};
  int16_t RDB$SYSTEM_FLAG = 0;
};

// RDB$TRIGGERS.
class CRdbTRIGGERS : public CSysTable {
 public:
  CRdbTRIGGERS() : CSysTable(catalog::kRelTriggers) {}
  int FillRow() override;

  enum Column : uint32_t { kTriggerName = 0, kRelationName = 1, kTriggerSequence = 2,
    kTriggerType = 3, kTriggerSource = 4, kTriggerBlr = 5, kDescription = 6,
    kTriggerInactive = 7, kSystemFlag = 8, kFlags = 9 };

  char RDB$TRIGGER_NAME[kNameText] = {};
  char RDB$RELATION_NAME[kNameText] = {};
  int16_t RDB$TRIGGER_SEQUENCE = 0;
  int64_t RDB$TRIGGER_TYPE = 0;
  int16_t RDB$TRIGGER_INACTIVE = 0;
  int16_t RDB$SYSTEM_FLAG = 0;
  int16_t RDB$FLAGS = 0;
};

// RDB$DEPENDENCIES.
class CRdbDEPENDENCIES : public CSysTable {
 public:
  CRdbDEPENDENCIES() : CSysTable(catalog::kRelDependencies) {}
  int FillRow() override;

  enum Column : uint32_t { kDependentName = 0, kDependedOnName = 1, kFieldName = 2,
    kDependentType = 3, kDependedOnType = 4 };

  char RDB$DEPENDENT_NAME[kNameText] = {};
  char RDB$DEPENDED_ON_NAME[kNameText] = {};
  char RDB$FIELD_NAME[kNameText] = {};
  int16_t RDB$DEPENDENT_TYPE = 0;
  int16_t RDB$DEPENDED_ON_TYPE = 0;
};

// RDB$FUNCTIONS.
class CRdbFUNCTIONS : public CSysTable {
 public:
  CRdbFUNCTIONS() : CSysTable(catalog::kRelFunctions) {}
  int FillRow() override;

  enum Column : uint32_t { kFunctionName = 0, kFunctionType = 1, kQueryName = 2,
    kDescription = 3, kModuleName = 4, kEntrypoint = 5, kReturnArgument = 6, kSystemFlag = 7 };

  char RDB$FUNCTION_NAME[kNameText] = {};
  int16_t RDB$FUNCTION_TYPE = 0;
  char RDB$QUERY_NAME[kNameText] = {};
  char RDB$MODULE_NAME[511] = {};
  char RDB$ENTRYPOINT[511] = {};
  int16_t RDB$RETURN_ARGUMENT = 0;
  int16_t RDB$SYSTEM_FLAG = 0;
};

// RDB$FUNCTION_ARGUMENTS.
class CRdbFUNCTION_ARGUMENTS : public CSysTable {
 public:
  CRdbFUNCTION_ARGUMENTS() : CSysTable(catalog::kRelFunctionArguments) {}
  int FillRow() override;

  enum Column : uint32_t { kFunctionName = 0, kArgumentPosition = 1, kMechanism = 2,
    kFieldType = 3, kFieldScale = 4, kFieldLength = 5, kFieldSubType = 6, kCharacterSetId = 7,
    kFieldPrecision = 8, kCharacterLength = 9 };

  char RDB$FUNCTION_NAME[kNameText] = {};
  int16_t RDB$ARGUMENT_POSITION = 0;
  int16_t RDB$MECHANISM = 0;
  int16_t RDB$FIELD_TYPE = 0;
  int16_t RDB$FIELD_SCALE = 0;
  int16_t RDB$FIELD_LENGTH = 0;
  int16_t RDB$FIELD_SUB_TYPE = 0;
  int16_t RDB$CHARACTER_SET_ID = 0;
  int16_t RDB$FIELD_PRECISION = 0;
  int16_t RDB$CHARACTER_LENGTH = 0;
};

// RDB$FILTERS.
class CRdbFILTERS : public CSysTable {
 public:
  CRdbFILTERS() : CSysTable(catalog::kRelFilters) {}
  int FillRow() override;

  enum Column : uint32_t { kFunctionName = 0, kDescription = 1, kModuleName = 2,
    kEntrypoint = 3, kInputSubType = 4, kOutputSubType = 5, kSystemFlag = 6 };

  char RDB$FUNCTION_NAME[kNameText] = {};
  char RDB$MODULE_NAME[511] = {};
  char RDB$ENTRYPOINT[511] = {};
  int16_t RDB$INPUT_SUB_TYPE = 0;
  int16_t RDB$OUTPUT_SUB_TYPE = 0;
  int16_t RDB$SYSTEM_FLAG = 0;
};

// RDB$TRIGGER_MESSAGES.
class CRdbTRIGGER_MESSAGES : public CSysTable {
 public:
  CRdbTRIGGER_MESSAGES() : CSysTable(catalog::kRelTriggerMessages) {}
  int FillRow() override;

  enum Column : uint32_t { kTriggerName = 0, kMessageNumber = 1, kMessage = 2 };

  char RDB$TRIGGER_NAME[kNameText] = {};
  int16_t RDB$MESSAGE_NUMBER = 0;
  char RDB$MESSAGE[2047] = {};
};

// RDB$USER_PRIVILEGES.
class CRdbUSER_PRIVILEGES : public CSysTable {
 public:
  CRdbUSER_PRIVILEGES() : CSysTable(catalog::kRelUserPrivileges) {}
  int FillRow() override;

  enum Column : uint32_t { kUser = 0, kGrantor = 1, kPrivilege = 2, kGrantOption = 3,
    kRelationName = 4, kFieldName = 5, kUserType = 6, kObjectType = 7 };

  char RDB$USER[kNameText] = {};
  char RDB$GRANTOR[kNameText] = {};
  char RDB$PRIVILEGE[13] = {};
  int16_t RDB$GRANT_OPTION = 0;
  char RDB$RELATION_NAME[kNameText] = {};
  char RDB$FIELD_NAME[kNameText] = {};
  int16_t RDB$USER_TYPE = 0;
  int16_t RDB$OBJECT_TYPE = 0;
};

// RDB$TRANSACTIONS.
class CRdbTRANSACTIONS : public CSysTable {
 public:
  CRdbTRANSACTIONS() : CSysTable(catalog::kRelTransactions) {}
  int FillRow() override;

  enum Column : uint32_t { kTransactionId = 0, kTransactionState = 1, kTimestamp = 2,
    kTransactionDescription = 3 };

  int64_t RDB$TRANSACTION_ID = 0;
  int16_t RDB$TRANSACTION_STATE = 0;
  uint8_t RDB$TIMESTAMP[8] = {};
};

// RDB$GENERATORS.
class CRdbGENERATORS : public CSysTable {
 public:
  CRdbGENERATORS() : CSysTable(catalog::kRelGenerators) {}
  int FillRow() override;

  enum Column : uint32_t { kGeneratorName = 0, kGeneratorId = 1, kSystemFlag = 2 };

  char RDB$GENERATOR_NAME[kNameText] = {};
  int16_t RDB$GENERATOR_ID = 0;
  int16_t RDB$SYSTEM_FLAG = 0;
};

// RDB$FIELD_DIMENSIONS.
class CRdbFIELD_DIMENSIONS : public CSysTable {
 public:
  CRdbFIELD_DIMENSIONS() : CSysTable(catalog::kRelFieldDimensions) {}
  int FillRow() override;

  enum Column : uint32_t { kFieldName = 0, kDimension = 1, kLowerBound = 2, kUpperBound = 3 };

  char RDB$FIELD_NAME[kNameText] = {};
  int16_t RDB$DIMENSION = 0;
  int32_t RDB$LOWER_BOUND = 0;
  int32_t RDB$UPPER_BOUND = 0;
};

// RDB$RELATION_CONSTRAINTS.
class CRdbRELATION_CONSTRAINTS : public CSysTable {
 public:
  CRdbRELATION_CONSTRAINTS() : CSysTable(catalog::kRelRelationConstraints) {}
  int FillRow() override;

  enum Column : uint32_t { kConstraintName = 0, kConstraintType = 1, kRelationName = 2,
    kDeferrable = 3, kInitiallyDeferred = 4, kIndexName = 5 };

  char RDB$CONSTRAINT_NAME[kNameText] = {};
  char RDB$CONSTRAINT_TYPE[23] = {};
  char RDB$RELATION_NAME[kNameText] = {};
  char RDB$DEFERRABLE[7] = {};
  char RDB$INITIALLY_DEFERRED[7] = {};
  char RDB$INDEX_NAME[kNameText] = {};
};

// RDB$REF_CONSTRAINTS.
class CRdbREF_CONSTRAINTS : public CSysTable {
 public:
  CRdbREF_CONSTRAINTS() : CSysTable(catalog::kRelRefConstraints) {}
  int FillRow() override;

  enum Column : uint32_t { kConstraintName = 0, kConstNameUq = 1, kMatchOption = 2,
    kUpdateRule = 3, kDeleteRule = 4 };

  char RDB$CONSTRAINT_NAME[kNameText] = {};
  char RDB$CONST_NAME_UQ[kNameText] = {};
  char RDB$MATCH_OPTION[15] = {};
  char RDB$UPDATE_RULE[23] = {};
  char RDB$DELETE_RULE[23] = {};
};

// RDB$CHECK_CONSTRAINTS.
class CRdbCHECK_CONSTRAINTS : public CSysTable {
 public:
  CRdbCHECK_CONSTRAINTS() : CSysTable(catalog::kRelCheckConstraints) {}
  int FillRow() override;

  enum Column : uint32_t { kConstraintName = 0, kTriggerName = 1 };

  char RDB$CONSTRAINT_NAME[kNameText] = {};
  char RDB$TRIGGER_NAME[kNameText] = {};
};

// RDB$LOG_FILES.
class CRdbLOG_FILES : public CSysTable {
 public:
  CRdbLOG_FILES() : CSysTable(catalog::kRelLogFiles) {}
  int FillRow() override;

  enum Column : uint32_t { kFileName = 0, kFileSequence = 1, kFileLength = 2,
    kFilePartitions = 3, kFilePOffset = 4, kFileFlags = 5 };

  char RDB$FILE_NAME[511] = {};
  int16_t RDB$FILE_SEQUENCE = 0;
  int32_t RDB$FILE_LENGTH = 0;
  int16_t RDB$FILE_PARTITIONS = 0;
  int32_t RDB$FILE_P_OFFSET = 0;
  int16_t RDB$FILE_FLAGS = 0;
};

// RDB$PROCEDURES.
class CRdbPROCEDURES : public CSysTable {
 public:
  CRdbPROCEDURES() : CSysTable(catalog::kRelProcedures) {}
  int FillRow() override;

  enum Column : uint32_t { kProcedureName = 0, kProcedureId = 1, kProcedureInputs = 2,
    kProcedureOutputs = 3, kDescription = 4, kProcedureSource = 5, kProcedureBlr = 6,
    kSecurityClass = 7, kOwnerName = 8, kRuntime = 9, kSystemFlag = 10 };

  char RDB$PROCEDURE_NAME[kNameText] = {};
  int16_t RDB$PROCEDURE_ID = 0;
  int16_t RDB$PROCEDURE_INPUTS = 0;
  int16_t RDB$PROCEDURE_OUTPUTS = 0;
  char RDB$SECURITY_CLASS[kNameText] = {};
  char RDB$OWNER_NAME[kNameText] = {};
  int16_t RDB$SYSTEM_FLAG = 0;
};

// RDB$PROCEDURE_PARAMETERS.
class CRdbPROCEDURE_PARAMETERS : public CSysTable {
 public:
  CRdbPROCEDURE_PARAMETERS() : CSysTable(catalog::kRelProcedureParameters) {}
  int FillRow() override;

  enum Column : uint32_t { kParameterName = 0, kProcedureName = 1, kParameterNumber = 2,
    kParameterType = 3, kFieldSource = 4, kDescription = 5, kSystemFlag = 6 };

  char RDB$PARAMETER_NAME[kNameText] = {};
  char RDB$PROCEDURE_NAME[kNameText] = {};
  int16_t RDB$PARAMETER_NUMBER = 0;
  int16_t RDB$PARAMETER_TYPE = 0;
  char RDB$FIELD_SOURCE[kNameText] = {};
  int16_t RDB$SYSTEM_FLAG = 0;
};

// RDB$CHARACTER_SETS.
class CRdbCHARACTER_SETS : public CSysTable {
 public:
  CRdbCHARACTER_SETS() : CSysTable(catalog::kRelCharacterSets) {}
  int FillRow() override;

  enum Column : uint32_t { kCharacterSetName = 0, kFormOfUse = 1, kNumberOfCharacters = 2,
    kDefaultCollateName = 3, kCharacterSetId = 4, kSystemFlag = 5, kDescription = 6,
    kFunctionName = 7, kBytesPerCharacter = 8 };

  char RDB$CHARACTER_SET_NAME[kNameText] = {};
  char RDB$FORM_OF_USE[kNameText] = {};
  int32_t RDB$NUMBER_OF_CHARACTERS = 0;
  char RDB$DEFAULT_COLLATE_NAME[kNameText] = {};
  int16_t RDB$CHARACTER_SET_ID = 0;
  int16_t RDB$SYSTEM_FLAG = 0;
  char RDB$FUNCTION_NAME[kNameText] = {};
  int16_t RDB$BYTES_PER_CHARACTER = 0;
};

// RDB$COLLATIONS.
class CRdbCOLLATIONS : public CSysTable {
 public:
  CRdbCOLLATIONS() : CSysTable(catalog::kRelCollations) {}
  int FillRow() override;

  enum Column : uint32_t { kCollationName = 0, kCollationId = 1, kCharacterSetId = 2,
    kCollationAttributes = 3, kSystemFlag = 4, kDescription = 5, kFunctionName = 6 };

  char RDB$COLLATION_NAME[kNameText] = {};
  int16_t RDB$COLLATION_ID = 0;
  int16_t RDB$CHARACTER_SET_ID = 0;
  int16_t RDB$COLLATION_ATTRIBUTES = 0;
  int16_t RDB$SYSTEM_FLAG = 0;
  char RDB$FUNCTION_NAME[kNameText] = {};
};

// RDB$EXCEPTIONS.
class CRdbEXCEPTIONS : public CSysTable {
 public:
  CRdbEXCEPTIONS() : CSysTable(catalog::kRelExceptions) {}
  int FillRow() override;

  enum Column : uint32_t { kExceptionName = 0, kExceptionNumber = 1, kMessage = 2,
    kDescription = 3, kSystemFlag = 4 };

  char RDB$EXCEPTION_NAME[kNameText] = {};
  int32_t RDB$EXCEPTION_NUMBER = 0;
  char RDB$MESSAGE[2047] = {};
  int16_t RDB$SYSTEM_FLAG = 0;
};

// RDB$ROLES.
class CRdbROLES : public CSysTable {
 public:
  CRdbROLES() : CSysTable(catalog::kRelRoles) {}
  int FillRow() override;

  enum Column : uint32_t { kRoleName = 0, kOwnerName = 1 };

  char RDB$ROLE_NAME[kNameText] = {};
  char RDB$OWNER_NAME[kNameText] = {};
};
