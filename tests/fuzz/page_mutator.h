// The mutator that works on whole database files: pages and the fields the readers
// follow from one page to another (see page_mutator.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

// Mutates the file `data` of `size` bytes in place (it may grow up to `maxSize`) and
// returns its new size.
size_t MutatePages(uint8_t* data, size_t size, size_t maxSize, unsigned seed);

// Copies `data1` into `out` with a run of pages of `data2` in place of the same pages;
// returns the size written.
size_t CrossPages(const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2,
                  uint8_t* out, size_t maxOutSize, unsigned seed);
