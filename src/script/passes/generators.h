// The generator pass: Generators.sql with every user generator and its current
// value, read from the database's generator pages.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CDatabase;

namespace script {

// Where the values of a generator page start (ods/layout.h): byte 24 in Firebird's
// on-disk structure 12 and later, byte 32 before.
size_t GeneratorValuesOffset(uint8_t odsMajor, uint8_t odsType);

// "CREATE GENERATOR <name>;\n" with " START WITH <start>" when the start is not 0 and
// " INCREMENT BY <step>" when the step is neither 1 nor 0 (a step the engine refuses).
// Catalogs without those columns read start 0 and step 1.
std::string GeneratorStatement(const std::string& quotedName, int64_t start, int64_t step);

// Number of values one page holds: (page size - values offset) / 8.
uint32_t GeneratorsPerPage(uint32_t pageSize, size_t valuesOffset, size_t valueSize = 8);

// The value in `slot` of a generator page of `pageSize` bytes; 0 for a slot beyond
// the page.
// Files before on-disk structure 10 keep 32-bit values (valueSize 4).
int64_t GeneratorSlotValue(const uint8_t* page, uint32_t pageSize, uint32_t slot,
                           size_t valuesOffset, size_t valueSize = 8);

// The current value of generator `generatorId`, read from the generator page of
// sequence id / GeneratorsPerPage (found in the scan's list), slot id % that count;
// `page` is the pass's page buffer. 0 when the page cannot be found (logged) or read.
int64_t GetGeneratorValue(CDatabase& db, int64_t generatorId, std::vector<uint8_t>* page);

}  // namespace script
