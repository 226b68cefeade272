// Values that the driver sets for one run and the lower layers read.
#include "run/run_state.h"

uint8_t OdsMajor = 0;
uint8_t OdsType = 0;
uint16_t OdsMinor = 0;
bool SqlDialect1 = false;
std::u16string OutputFolder;
std::u16string BlobFolder;
bool BlobFolderReady = false;
char CreateCommand[100] = "CREATE";
std::u16string InputPath;

// The header text of runme.bat, written before the command lines of the scripts.
#define QYV_BATCH_HEADER \
    "\t@if [%1]==[] goto invalidparam\n" \
    "\t@set OUTPUTFILE=%1isql.exe\n" \
    "\t@if not exist %OUTPUTFILE% (\n" \
    "\t@echo FAIL: Wrong path: %OUTPUTFILE%\n" \
    "\t@exit /b 1\n" \
    "\t)\n" \
    "\t@goto start\n" \
    "\t:invalidparam\n" \
    "\t@echo usage:\n" \
    "\t@echo runme.bat [folder of isql.exe, with its final backslash]\n" \
    "\t@echo sample:\n" \
    "\t@echo runme.bat \"C:\\Program Files\\Firebird\\Firebird_3_0\\\"\n" \
    "\t@exit /b 1\n" \
    "\t@goto exit\n" \
    "\t:start\n"

const char kBatchHeaderText[] = QYV_BATCH_HEADER;
static_assert(sizeof(kBatchHeaderText) <= kBatchHeaderCapacity, "the batch header fits its buffer");
// Filled again by every LoadVqcmn; set at load so that script writers work without it.
char BatchHeader[kBatchHeaderCapacity] = QYV_BATCH_HEADER;

bool IsFirebird11() { return OdsMajor >= 11 && OdsType == 0x80; }
bool IsInterBase11() { return OdsMajor >= 11 && OdsType == 0; }
