#include "script/passes/generators.h"

#include <cinttypes>
#include <string>

#include "catalog/system_columns.h"
#include "log/log.h"
#include "ods/layout.h"
#include "ods/ods_version.h"
#include "run/run_state.h"
#include "script/passes/database.h"
#include "script/passes/domains.h"
#include "script/text/sql_text.h"

namespace script {

size_t GeneratorValuesOffset(uint8_t odsMajor, uint8_t odsType) {
  return ods::DescribeOds(odsMajor, odsType).generatorValuesAt;
}

std::string GeneratorStatement(const std::string& quotedName, int64_t start, int64_t step) {
  // The start is always written: Firebird 3 takes 0 when none is given, Firebird 4 takes 1.
  std::string statement = "CREATE GENERATOR " + quotedName + " START WITH " + std::to_string(start);
  // The engine refuses a step of 0, which only a damaged catalog holds.
  if (step != 1 && step != 0) statement += " INCREMENT BY " + std::to_string(step);
  return statement + ";\n";
}

uint32_t GeneratorsPerPage(uint32_t pageSize, size_t valuesOffset, size_t valueSize) {
  if (pageSize <= valuesOffset || valueSize == 0) return 0;
  return static_cast<uint32_t>((pageSize - valuesOffset) / valueSize);
}

int64_t GeneratorSlotValue(const uint8_t* page, uint32_t pageSize, uint32_t slot,
                           size_t valuesOffset, size_t valueSize) {
  if (slot >= GeneratorsPerPage(pageSize, valuesOffset, valueSize)) return 0;
  const uint8_t* at = page + valuesOffset + valueSize * static_cast<size_t>(slot);
  if (valueSize == 4) return static_cast<int32_t>(ods::Get32(at));
  return static_cast<int64_t>(ods::Get64(at));
}

}  // namespace script

namespace script {

int64_t GetGeneratorValue(CDatabase& db, int64_t generatorId, std::vector<uint8_t>* page) {
  if (db.generatorPages.empty() || generatorId < 0) return 0;
  const size_t offset = GeneratorValuesOffset(OdsMajor, OdsType);
  // 64-bit values came with on-disk structure 10; older files keep 32 bits a value.
  const size_t valueSize = OdsMajor < 10 ? 4 : ods::kGeneratorValueSize;
  const uint32_t perPage = GeneratorsPerPage(db.pageSize, offset, valueSize);
  if (perPage == 0) return 0;
  const uint64_t n = static_cast<uint64_t>(generatorId);
  const uint64_t sequence = n / perPage;
  const PageRef* found = nullptr;
  if (sequence < db.generatorPages.size() && db.generatorPages[sequence].sequence == sequence) {
    found = &db.generatorPages[sequence];
  } else {
    for (const PageRef& ref : db.generatorPages)
      if (ref.sequence == sequence) {
        found = &ref;
        break;
      }
  }
  if (!found) {
    gLog.Printf("Can`t find Generator page for gen_id = %" PRIu64, n);
    return 0;
  }
  page->assign(db.pageSize, 0);
  if (db.ReadPages(page->data(), found->pageNumber, 1) != kOk) return 0;
  return GeneratorSlotValue(page->data(), db.pageSize, static_cast<uint32_t>(n % perPage), offset,
                            valueSize);
}

}  // namespace script

int CDatabase::CreateGenerators() {
  qyv_gl.SetStatusText("Creating Generators");
  script::PassScript out(*this, "Generators.sql");
  CTable& generators = script::SystemTable(*this, catalog::kRelGenerators);
  script::CatalogRow generator(generators);
  std::vector<uint8_t> page;
  for (int r = generators.MoveFirst(true); r >= 0 && !generators.AtEnd();
       r = generators.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    if (generator.Number("RDB$SYSTEM_FLAG") != 0) continue;
    const std::string name = script::DoubleQuotedCursorName(generator.Text("RDB$GENERATOR_NAME"));
    if (out.Write(script::GeneratorStatement(name, generator.Number("RDB$INITIAL_VALUE", 0),
                                             generator.Number("RDB$GENERATOR_INCREMENT", 1))) !=
        kOk)
      return kWriteFailed;
    // The value is signed: a generator below zero is set below zero. The value is set
    // whatever it is: Firebird 3 leaves a created generator at its start value,
    // Firebird 4 one step before it, and a rebuild folder may run on either.
    const int64_t value =
        script::GetGeneratorValue(*this, generator.Number("RDB$GENERATOR_ID", -1), &page);
    if (out.Write("SET GENERATOR " + name + " TO " + std::to_string(value) + ";\n") != kOk)
      return kWriteFailed;
    ++qyv_gl.GeneratorCount;
  }
  return BreakRaised() ? kBreak : kOk;
}
