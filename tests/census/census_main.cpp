// qyv-census FILE: one line per relation that has pointer pages,
//   relation <id> pointer_pages <n> data_pages <n> live <n>
// after a first line "file page_size <n> pages <n> ods <major> firebird <0|1>", and then
// one line per such relation "listed <id> <n>": the page numbers its pointer pages hold.
#include <cstdio>
#include <cstring>

#include "census/page_census.h"

namespace {

constexpr char kUsage[] =
    "Usage: qyv-census DATABASE\n"
    "A test tool, not part of a recovery: it counts, on its own and without the plug-in,\n"
    "the pages and the live primary records of every relation that has pointer pages,\n"
    "so that the tests can hold the recovered rows against it.\n"
    "Prints \"file page_size <n> pages <n> ods <major> firebird <0|1>\", then per relation\n"
    "\"relation <id> pointer_pages <n> data_pages <n> live <n>\".\n"
    "Exit status: 0 counted, 1 the file cannot be read, 2 usage.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 2) {
    std::fputs(kUsage, stderr);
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
