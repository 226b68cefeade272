// Result codes of the script writers. Every pass and table writer returns one of
// these (or passes a lower layer's negative code upward unchanged).
#pragma once

namespace script {

inline constexpr int kOk = 0;
inline constexpr int kNotFound = -1;      // a script could not be created, a row not found
inline constexpr int kNoCatalog = -3;     // RDB$RELATIONS has no readable first row
inline constexpr int kWriteFailed = -5;   // an output write failed; ends the run
inline constexpr int kBreak = -1000;      // the host raised its break byte

}  // namespace script
