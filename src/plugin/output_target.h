// Where a run writes: the output folder and the name under which a single recovered
// file would be written, derived from the host's output argument.
#pragma once
#include <cstdint>
#include <string>

struct OutputTarget {
  std::u16string folder;  // every output file goes here
  std::u16string name;    // the derived output name (logged)
};

// Checks that a file can be created in the existing folder and returns in *name the name
// of the input file with the extension chosen by format (".*" keeps the input's own):
// folder/name.ext, or folder/name(2).ext when that exists. A file the probe creates is
// deleted again; a file that existed before is never touched.
// kOk, kBadArgument (nothing can be created there) or kNameTooLong.
int32_t ProbeOutputName(const std::u16string& folder, const std::u16string& inputPath,
                        const std::u16string& format, std::u16string* name);

// An existing folder is probed and used as given; any other path is taken as a file
// name whose folder (with its trailing separator) receives the output.
// kOk, kBadArgument, kNameTooLong.
int32_t DecideOutputTarget(const std::u16string& outputPath, const std::u16string& inputPath,
                           const std::u16string& format, OutputTarget* target);
