#include "ods/header_page.h"

#include <gtest/gtest.h>

#include "ods_test_util.h"

namespace {

using pagebuild::Bytes;
using pagebuild::FromText;

Bytes LastPage(uint32_t page) {
  Bytes b;
  pagebuild::Append32(b, page);
  return b;
}

TEST(HeaderPage, Ods12EntriesFrom132NameTheNextFileAndTheLastPage) {
  // Other kinds before and between the two entries, as the engine writes them.
  const Bytes page = pagebuild::HeaderPage(
      4096, 0x80, 12, {{9, Bytes(16, 0xAB)}, {2, FromText("/data/two.fdb")}, {3, LastPage(400)}});
  const ods::HeaderPage h = ods::ParseHeaderPage(page.data(), page.size(), 12, 0x80);
  EXPECT_EQ(h.pageSize, 4096);
  EXPECT_EQ(h.odsMajor, 12);
  EXPECT_EQ(h.odsType, 0x80);
  EXPECT_EQ(h.continuationName, "/data/two.fdb");
  EXPECT_TRUE(h.hasLastPage);
  EXPECT_EQ(h.lastPage, 400u);

  // The same page read with the older layout finds nothing at 97.
  EXPECT_EQ(ods::ParseHeaderPage(page.data(), page.size(), 11, 0x80).continuationName, "");
}

TEST(HeaderPage, Ods13EntriesFrom128AfterTheDatabaseGuid) {
  // As Firebird 4 writes a two-file database: the GUID at 128, the name at 146, the last
  // page at 168; the minor version at 64.
  Bytes page = pagebuild::HeaderPage(
      8192, 0x80, 13, {{10, Bytes(16, 0xC5)}, {2, FromText("/data/firebird/2.fdb")}, {3, LastPage(400)}}, 128);
  pagebuild::Put16(page, 64, 1);
  ASSERT_EQ(page[146], 2);
  ASSERT_EQ(page[168], 3);
  const ods::HeaderPage h = ods::ParseHeaderPage(page.data(), page.size(), 13, 0x80);
  EXPECT_EQ(h.odsMinor, 1);
  EXPECT_EQ(h.continuationName, "/data/firebird/2.fdb");
  EXPECT_TRUE(h.hasLastPage);
  EXPECT_EQ(h.lastPage, 400u);
  // Read from 132, the entries are out of step and name no file.
  EXPECT_EQ(ods::ParseHeaderPage(page.data(), page.size(), 12, 0x80).continuationName, "");
}

TEST(HeaderPage, OlderVersionsTakeTheFirstEntryAt96WhateverItsKind) {
  const Bytes page = pagebuild::HeaderPage(4096, 0, 10, {{7, FromText("next.gdb")}}, 96);
  EXPECT_EQ(ods::ParseHeaderPage(page.data(), page.size(), 10, 0).continuationName, "next.gdb");
}

TEST(HeaderPage, DamagedEntryListsEndInsideThePage) {
  Bytes page = pagebuild::HeaderPage(1024, 0x80, 12, {{4, Bytes(10, 1)}});
  // An entry whose length runs past the end offset and past the page.
  page[132 + 12] = 2;
  page[132 + 13] = 250;
  pagebuild::Put16(page, 66, 200);
  ods::HeaderPage h = ods::ParseHeaderPage(page.data(), page.size(), 12, 0x80);
  EXPECT_EQ(h.continuationName, "");
  // A page shorter than the entry area reads as no entries.
  h = ods::ParseHeaderPage(page.data(), 100, 12, 0x80);
  EXPECT_EQ(h.continuationName, "");
  EXPECT_FALSE(h.hasLastPage);
}

}  // namespace
