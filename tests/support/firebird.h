// Engine fixture for tests that need databases made by the real engine.
//
// Runs Firebird 3's `isql-fb` in embedded mode: the database is a plain file path,
// the user is SYSDBA without a password, and no server is started or contacted.
// The engine gets a private root (<build>/firebird-root: symlinks to the installed
// root plus our own firebird.conf with `Providers = Engine12` and
// `UdfAccess = Restrict <build>/bin`) and private lock and temporary folders
// (<build>/firebird-lock, <build>/firebird-tmp), so nothing outside the build
// folder is changed.
//
// Typical use:
//
//   TEST(Pages, ReadsRowsOfARealFile) {
//     if (!fbtest::Available()) GTEST_SKIP() << fbtest::UnavailableReason();
//     const std::string db = fbtest::TempDir() + "/rows.fdb";
//     ASSERT_TRUE(fbtest::CreateDatabase(db, "CREATE TABLE T (A INT, B VARCHAR(10));"
//                                            "INSERT INTO T VALUES (1, 'one');", 4096));
//     auto rows = fbtest::Select(db, "SELECT A, B FROM T ORDER BY A");
//     // rows == {{"1", "one"}}
//   }
//
// Environment overrides (rarely needed): QYV_ISQL (the isql program),
// QYV_FIREBIRD_INSTALL (the installed engine root to link to).
#pragma once

#include <string>
#include <vector>

namespace fbtest {

// True when the engine can create a database here (checked once per process by
// creating a probe database). Tests call GTEST_SKIP() when it is false.
bool Available();

// Why Available() is false ("" when it is true).
const std::string& UnavailableReason();

// A fresh folder for this process's test databases and files,
// <build>/test-tmp/<program>-<pid>. Made on first use; removed at exit when every
// test of the program passed, kept otherwise so the files can be looked at.
std::string TempDir();

// Creates a database file at `path` (an existing file there is deleted first) with
// the page size, SQL dialect 3 and the default character set given, then runs the
// SQL script `sql` in it and commits. The script's statements end with ';' and
// it may change the terminator with SET TERM (restore ';' before its end).
// On error the test fails (ADD_FAILURE with isql's messages) and false is returned;
// isql stops at the first failed statement, and a warning counts as an error.
bool CreateDatabase(const std::string& path, const std::string& sql, int pageSize = 8192,
                    const std::string& charset = "NONE");

// Runs the SQL script `sql` in the existing database `path` and commits. With an
// empty path isql starts without a database (the script then holds its own
// CONNECT or CREATE DATABASE). isql's standard output goes to *output when given.
// On error the test fails (ADD_FAILURE) and false is returned.
bool RunScript(const std::string& path, const std::string& sql, std::string* output = nullptr);

// The rows of one SELECT (no trailing ';' needed), each value the text isql
// prints in SET LIST ON mode: "<null>" for NULL, numbers as isql formats them
// (DOUBLE 1.500000000000000, NUMERIC(9,2) 12.34), BOOLEAN "<true>"/"<false>",
// CHAR values with their padding, text with its line breaks, blobs (any sub-type)
// as their content (SET BLOB ALL). On error the test fails and {} is returned.
// (A value line that starts with the next column's name padded to 31 characters
// and a space is read as that column's start; test data should avoid it.)
std::vector<std::vector<std::string>> Select(const std::string& path, const std::string& select);

// Runs isql with the engine environment: `args` follow the program name (e.g.
// {"-q", "-i", "script.sql"}), `input` is written to its standard input, and
// its standard output and error go to *output and *errors when given. Runs in
// `workDir` when not empty. Returns isql's exit status (-1 when it cannot run).
// Does not fail the test by itself.
int Isql(const std::vector<std::string>& args, const std::string& input, std::string* output,
         std::string* errors, const std::string& workDir = "");

// The environment entries (NAME=value) that put the engine into the private root;
// for tests that start other engine tools (gbak) themselves.
std::vector<std::string> EngineEnvironment();

}  // namespace fbtest
