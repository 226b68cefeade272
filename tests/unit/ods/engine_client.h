// Writes stream blobs into a database through the engine's client library, loaded at
// run time in embedded mode (SQL itself only makes segmented blobs).
#pragma once

#include <string>
#include <vector>

namespace odstest {

// Runs `insert` (one '?' parameter, a blob) once per entry of `blobs`, each a stream blob
// with that content, and commits. False with the engine's message in *error.
bool InsertStreamBlobs(const std::string& database, const std::string& insert,
                       const std::vector<std::string>& blobs, std::string* error);

}  // namespace odstest
