// qyv-census FILE: one line per relation that has pointer pages,
//   relation <id> pointer_pages <n> data_pages <n> live <n>
// after a first line "file page_size <n> pages <n> ods <major> firebird <0|1>", and then
// one line per such relation "listed <id> <n>": the page numbers its pointer pages hold.
#include <cstdio>

#include "census/page_census.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qyv-census DATABASE\n");
    return 2;
  }
  census::Census c;
  std::string error;
  if (!census::TakeCensus(argv[1], c, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("file page_size %u pages %u ods %u firebird %d\n", c.pageSize, c.pages,
              static_cast<unsigned>(c.odsMajor), c.firebird ? 1 : 0);
  for (const auto& [id, r] : c.relations)
    std::printf("relation %u pointer_pages %u data_pages %u live %llu\n", static_cast<unsigned>(id),
                r.pointerPages, r.dataPages, static_cast<unsigned long long>(r.liveRecords));
  for (const auto& [id, r] : c.relations)
    std::printf("listed %u %u\n", static_cast<unsigned>(id), r.listedPages);
  return 0;
}
