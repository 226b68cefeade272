// One complete recovery, from the host's input and output arguments to a result code.
#pragma once
#include <cstdint>

// input: the database path followed by one extra character; output: an existing folder
// or a file path whose folder receives the rebuild files. Returns kOk or a result code;
// nothing is thrown out of it that the caller cannot map (see FileRecover).
int32_t RunRecovery(const char16_t* input, const char16_t* output);
