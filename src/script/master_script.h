// The pieces of the master script database.sql and of the batch files that do not
// depend on the catalog: the name and password of the rebuilt database, the CONNECT
// and CREATE DATABASE statements and the declarations of the blob functions.
#pragma once
#include <string>
#include <string_view>

namespace script {

// Administrator password used when the host set none (or one the code page cannot hold).
extern std::string DefaultAdminPassword;

// "Recovered_<name><ext>" of the input path, or "RecoveredDB<ext>" when the name has
// characters the narrow code page cannot hold.
std::string RebuiltDatabaseName(const std::u16string& inputPath);
// The host's password in the narrow code page, or DefaultAdminPassword.
std::string AdminPassword(const std::u16string& password);

// "CONNECT '<db>' USER 'SYSDBA' PASSWORD '<pw>';\n", both texts as string literals.
std::string ConnectStatement(std::string_view database, std::string_view password);
// "CREATE DATABASE '<db>' USER 'SYSDBA' PASSWORD '<pw>';\n".
std::string CreateDatabaseStatement(std::string_view database, std::string_view password);

// The external functions the row data and the other scripts call, written into
// database.sql as one statement (the inner markers are part of the text).
extern const std::string_view kBlobFunctionDeclarations;

// Opening of runme.sh: finds isql and moves to the folder of the scripts.
extern const std::string_view kShellHeader;
// Last line of runme.sh, written when every pass succeeded.
extern const std::string_view kShellEnd;

}  // namespace script
