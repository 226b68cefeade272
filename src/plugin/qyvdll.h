// The plug-in's exported C interface, for the plug-in itself and for hosts that load it
// at run time. Texts are zero-terminated UTF-16 (char16_t; the same 16-bit unit as
// wchar_t on Windows). Every export uses the cdecl calling convention and never lets an
// exception escape.
#pragma once
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define QYV_CDECL __cdecl
#else
#define QYV_CDECL
#endif

#if defined(_WIN32)
#define QYV_EXPORT __declspec(dllexport)
#else
#define QYV_EXPORT __attribute__((visibility("default")))
#endif

// Host callbacks, called synchronously on the thread that runs FileRecover. The texts
// are valid only during the call.
typedef void(QYV_CDECL* StatusCallbackFn)(const char16_t* text);
typedef void(QYV_CDECL* ProgressCallbackFn)(const char16_t* text, int32_t percent);

#ifdef __cplusplus
extern "C" {
#endif

// Stores both callbacks (null: no callback). The first argument is not used. Returns 1.
QYV_EXPORT int32_t QYV_CDECL DllInitialize(const char16_t* unused, StatusCallbackFn status,
                                           ProgressCallbackFn progress);
// Settings; a null text is ignored. An empty log path switches the log off.
QYV_EXPORT void QYV_CDECL SetLogPath(const char16_t* path);
QYV_EXPORT void QYV_CDECL SetPassword(const char16_t* password);
// "*.sql" stores ".sql"; ".*" keeps the input's extension; one character changes nothing.
QYV_EXPORT void QYV_CDECL SetOutputFormat(const char16_t* format);
// A host-owned byte; non-zero asks the running recovery to stop. Only read.
QYV_EXPORT void QYV_CDECL SetBreakFlag(const unsigned char* flag);
// Non-zero low byte: status messages carry the host's text keys instead of texts.
QYV_EXPORT void QYV_CDECL UseExternStatusStrings(int32_t use);
// Non-zero low byte: rows that committed deletes left in the file are written to a
// companion table <table>_DELETED of each table that has them. Off at load.
QYV_EXPORT void QYV_CDECL SetRecoverDeleted(int32_t recover);
// Workers that decode and render the rows of a table (values below 1: one per
// processor, as at load). The output is the same for every number.
QYV_EXPORT void QYV_CDECL SetJobs(int32_t jobs);
// Copies "*.fdb|*.gdb|*.ib" (17 units with the terminator) into buffer when not null.
QYV_EXPORT void QYV_CDECL GetSupportedExtensions(char16_t* buffer);
QYV_EXPORT int32_t QYV_CDECL GetDllVersion(void);
QYV_EXPORT int32_t QYV_CDECL isEnvReady(void);
// Marks the first count (at most 32) command-line parameters in *mask. Returns 0.
QYV_EXPORT int32_t QYV_CDECL CheckCommandLineParams(uint32_t* mask, void* unused, int32_t count);
// Runs one recovery. input: the database path followed by one extra character (dropped);
// output: an existing folder, or a file path whose folder receives the rebuild files.
// Returns 0 or a negative result code (run/result_codes.h).
QYV_EXPORT int32_t QYV_CDECL FileRecover(const char16_t* input, const char16_t* output,
                                         const char* reserved);
// Loads the companion library beside the plug-in. 0, or -1 when it or its Initialize
// entry is missing.
QYV_EXPORT int32_t QYV_CDECL LoadVqcmn(void);
// The summary of the last run as four parallel null-terminated arrays of texts, owned by
// the plug-in until the next call. Returns 0.
QYV_EXPORT int32_t QYV_CDECL RecoveryReport(const char16_t*** first, const char16_t*** second,
                                            const char16_t*** third, const char16_t*** fourth);
// Chooses the narrow code set of log lines and scripts by name ("UTF-8", "CP1251", ...)
// where the platform lets the process choose it. 1 when accepted, 0 otherwise.
QYV_EXPORT int32_t QYV_CDECL SetCodePage(const char16_t* name);
// The delta file of a database locked for backup, for the following runs; an empty
// text (or null) goes back to the file the header names or "<database>.delta".
QYV_EXPORT void QYV_CDECL SetDeltaPath(const char16_t* path);
// Adds a continuation file the user names for the following runs: a header may chain to
// it wherever it is (other continuation files are followed only inside the primary
// file's folder). An empty text (or null) forgets every file added.
QYV_EXPORT void QYV_CDECL AddContinuationFile(const char16_t* path);
// Non-zero low byte: an output folder that holds an earlier run's files is cleared of
// them (only of them) and used; otherwise such a folder is refused with -2. Off at load.
QYV_EXPORT void QYV_CDECL SetOverwrite(int32_t overwrite);
// Copies the last run's failure in words (a path and the operating system's reason,
// what a file that is no database looks like), zero-terminated and cut to `units`, into
// buffer; returns the units of the whole text without the terminator (0: none).
QYV_EXPORT int32_t QYV_CDECL GetFailureText(char16_t* buffer, int32_t units);

// The report of the last run as text: 0 the short table (the database's figures and
// the tables that lost something), 1 one line saying what was lost, 2 the whole report
// (as report.txt). Owned by the plug-in until the next call.
QYV_EXPORT const char16_t* QYV_CDECL RecoveryReportText(int32_t which);
// How much the log says from the next run on: 0 errors, 1 and warnings (every loss),
// 2 and every step (the default), 3 and the trace of single values.
QYV_EXPORT void QYV_CDECL SetLogLevel(int32_t level);
// Non-zero low byte: the next runs read the whole file and write only the report files
// (report.json, report.txt, report.html), no script.
QYV_EXPORT void QYV_CDECL SetDiagnose(int32_t diagnose);
// The user tables the next runs recover, by name, separated by commas (with the
// constraints, indices and triggers of those tables only); null or empty: every table.
QYV_EXPORT void QYV_CDECL SetTables(const char16_t* names);
// A donor database for the following runs: another copy of the database whose catalog
// supplies the names and definitions the damaged one lost (its records are never
// read as the damaged file's). An empty text (or null): none.
QYV_EXPORT void QYV_CDECL SetMetadataPath(const char16_t* path);

#ifdef __cplusplus
}  // extern "C"
#endif

// Pointer types of the exports, for hosts that look them up by name.
typedef int32_t(QYV_CDECL* DllInitializeFn)(const char16_t*, StatusCallbackFn, ProgressCallbackFn);
typedef void(QYV_CDECL* SetTextFn)(const char16_t*);
typedef void(QYV_CDECL* SetBreakFlagFn)(const unsigned char*);
typedef void(QYV_CDECL* GetSupportedExtensionsFn)(char16_t*);
typedef int32_t(QYV_CDECL* FileRecoverFn)(const char16_t*, const char16_t*, const char*);
typedef int32_t(QYV_CDECL* RecoveryReportFn)(const char16_t***, const char16_t***,
                                             const char16_t***, const char16_t***);
typedef int32_t(QYV_CDECL* SetCodePageFn)(const char16_t*);
typedef void(QYV_CDECL* SetRecoverDeletedFn)(int32_t);
typedef const char16_t*(QYV_CDECL* RecoveryReportTextFn)(int32_t);
typedef void(QYV_CDECL* SetLevelFn)(int32_t);
typedef void(QYV_CDECL* SetOverwriteFn)(int32_t);
typedef int32_t(QYV_CDECL* GetFailureTextFn)(char16_t*, int32_t);
typedef void(QYV_CDECL* SetJobsFn)(int32_t);
