// The database files of one recovery and the page reader every other reader goes
// through. (Skeleton: the page-access work fills in the members and operations.)
#pragma once
#include <cstdint>

class CDatabasePages {
 public:
  CDatabasePages();
  virtual ~CDatabasePages();

  // Closes every database file and empties the page maps.
  void CloseFiles();
};
