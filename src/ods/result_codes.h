// Result codes of the page and record readers. They are the run's own codes
// (run/result_codes.h); this header adds the reader's name for the page-outside-files
// code so readers of pages need not know where the codes are kept.
#pragma once
#include <cstdint>

#include "run/result_codes.h"  // kOk, kNotFound, kBadArgument, kNoCatalog, kReadFailed,
                                  // kWriteFailed, kBreak, kPageOutsideFiles

// A page number that no database file holds (added to the other codes by page reads).
constexpr int32_t kOutsideFiles = kPageOutsideFiles;
static_assert(kOutsideFiles == -2000);
