// What a file that is not a database looks like, for the message that refuses it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace ods {

// The start of a file (`n` bytes of its first page; `fileSize` its whole size). Empty
// when it begins with a database header page (page type 1 and a page size that is a
// multiple of 1024); otherwise what it looks like: "it is empty", "it is a gbak backup,
// not a database: restore it with gbak -c first", "it is a PDF document", "it is a text
// file", "its first page holds only zero bytes", "it holds no database header (random
// bytes)" and a few archive formats.
std::string DescribeNonDatabase(const uint8_t* bytes, size_t n, uint64_t fileSize);

}  // namespace ods
