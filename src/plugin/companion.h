// The companion library vqcmn, loaded at every run from the plug-in's own folder. It
// supplies the verb of table definitions (profile value "CREATE_COMMAND" of section
// "Product").
#pragma once
#include <cstdint>
#include <string>

#include "plugin/qyvdll.h"

// Entry points of the companion library.
typedef int32_t(QYV_CDECL* CompanionInitializeFn)(int32_t version);
typedef int32_t(QYV_CDECL* CompanionReadProfileStringFn)(const char* section, const char* key,
                                                       const char* fallback, char* buffer,
                                                       int32_t size, int32_t reserved);

// The companion library's file: "vqcmn.<library extension>" beside the plug-in's own file.
std::u16string CompanionLibraryPath();

// Loads the library, calls Initialize(272), takes CREATE_COMMAND into CreateCommand when
// it has a value, and fills BatchHeader. kOk, or kNotFound when the library or its
// Initialize entry is missing.
int32_t LoadCompanion();
