// The pieces of the master script database.sql and of the batch files that do not
// depend on the catalog: the name and password of the rebuilt database, the CONNECT
// and CREATE DATABASE statements and the declarations of the blob functions.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class CDatabase;

namespace script {

// "Recovered_<name><ext>" of the input path, or "RecoveredDB<ext>" when the name has
// characters the narrow code page cannot hold.
std::string RebuiltDatabaseName(const std::u16string& inputPath);
// The host's password in the narrow code page, or the DefaultPassword setting.
std::string AdminPassword(const std::u16string& password);

// "CONNECT '<db>' USER 'SYSDBA' PASSWORD '<pw>';\n", both texts as string literals.
std::string ConnectStatement(std::string_view database, std::string_view password);
// "CREATE DATABASE '<db>' USER 'SYSDBA' PASSWORD '<pw>' PAGE_SIZE <n> DEFAULT CHARACTER
// SET <charset>;\n". The page size is left out when it is 0, the character set when
// it is empty.
std::string CreateDatabaseStatement(std::string_view database, std::string_view password,
                                    uint32_t pageSize = 0, std::string_view charset = {});

// The page size the rebuilt database is created with: the original's, cut to the
// largest the engine's PAGE_SIZE clause takes (16384); 0 (left out) for a size that
// is no page size.
uint32_t RebuiltPageSize(uint32_t originalPageSize);

// The default character set of the rebuilt database: RDB$DATABASE's, as a bare name
// (CREATE DATABASE takes no quoted one), when the catalog knows that character set;
// empty otherwise.
std::string DefaultCharacterSet(CDatabase& db);

// "ALTER DATABASE SET LINGER TO n;\n" for a database that lingers, else empty.
std::string LingerStatement(CDatabase& db);

// The external functions the row data and the other scripts call, written into
// database.sql as one statement (the inner markers are part of the text).
extern const std::string_view kBlobFunctionDeclarations;

// Opening of runme.sh: finds isql and moves to the folder of the scripts.
extern const std::string_view kShellHeader;
// Written after the header of runme.bat: moves to the folder of the scripts and stops
// unless the folder is marked complete.
extern const std::string_view kBatchStart;
// Last line of runme.sh, written when every pass succeeded.
extern const std::string_view kShellEnd;

}  // namespace script
