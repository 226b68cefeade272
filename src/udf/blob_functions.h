// The external functions that the scripts of a rebuild folder call to make blobs:
// the engine loads this module (qyv_udf.dll) by the MODULE_NAME of their declarations
// in database.sql and hands each function its arguments by reference. A BLOB
// argument and the returned BLOB come as the engine's blob callback; a function
// returns NULL by clearing the returned blob's handle.
#pragma once
#include <ibase.h>

// Exported by name; the engine calls them with the C calling convention.
#if defined(_WIN32)
#define QYV_UDF_EXPORT __declspec(dllexport)
#else
#define QYV_UDF_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// HEX2BLOB(CSTRING(32767)) RETURNS PARAMETER 2: the bytes written in hexadecimal
// (two digits a byte, either case, blanks between bytes allowed). NULL when the text
// holds anything else or an odd number of digits.
QYV_UDF_EXPORT void udf_hex2blob(const char* hex, BLOBCALLBACK result);

// BLOB_APPEND_HEX(BLOB, CSTRING(32767)) RETURNS PARAMETER 3: the blob's bytes followed
// by the bytes of the hexadecimal text (a NULL blob counts as empty). NULL when the
// text is not hexadecimal.
QYV_UDF_EXPORT void udf_blob_append_hex(BLOBCALLBACK blob, const char* hex, BLOBCALLBACK result);

// FILE2BLOB(CSTRING(512)) RETURNS PARAMETER 2: the whole content of a file. NULL when
// the file cannot be opened or read.
QYV_UDF_EXPORT void udf_file2blob(const char* path, BLOBCALLBACK result);

// DATAFILE2BLOB(CSTRING(512), CSTRING(12)) RETURNS PARAMETER 3: the record at the
// decimal byte offset of a blob data file (a 4-byte little-endian length N, then N
// bytes) as a blob. NULL when the file is missing, the offset is not a number or lies
// past the end, or the length runs past the end of the file.
QYV_UDF_EXPORT void udf_datafile2blob(const char* path, const char* offset, BLOBCALLBACK result);
}
