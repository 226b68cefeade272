// Array values of the rows: the scripts keep an array as NULL followed by a comment that
// names its stored bytes (descriptor and elements) in a blob data file. The bytes are
// converted to the slice form the client's array calls take for the column's element
// type, written with isc_array_put_slice into a new array of the target database, and
// the new array's id is bound as the column's value. The column's shape comes from the
// target's catalog (isc_array_lookup_bounds) and must be that of the stored array.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ods/array_descriptor.h"
#include "rebuild/client_api.h"
#include "rebuild/connection.h"

namespace rebuild {

// The slice of every element of a stored array (`stored`, laid out as `layout` says)
// in the form the client takes for a column of shape `desc`: elements the array never
// stored are zero bytes, as the engine reads them. False with *problem set when the
// shapes or element types differ, or an element cannot be carried (a VARCHAR element
// that is longer than its room or holds a zero byte, which ends a text in the slice).
bool ArraySlice(const ods::ArrayLayout& layout, const uint8_t* stored, const api::ArrayDesc& desc,
                std::vector<char>* slice, std::string* problem);

// A column name of a statement as the catalog keeps it: "A""B" is A"B, a bare name in
// capitals.
std::string CatalogName(std::string_view name);

class ArrayLoad {
 public:
  explicit ArrayLoad(Connection& connection) : connection_(connection) {}

  // Writes the array whose stored bytes are `stored` (`size` of them) into a new array of
  // column `column` of `table` (names as the statement writes them) and sets *id.
  // *written is false and *problem says why when the array cannot be loaded (the row
  // then gets NULL); false only when the client call failed (the connection tells why).
  bool Write(std::string_view table, std::string_view column, const uint8_t* stored, size_t size,
             api::Quad* id, std::string* problem, bool* written);

  // Forgets the columns' shapes (a script may have changed the tables).
  void Forget() { shapes_.clear(); }

 private:
  struct Shape {
    std::string table, column;
    api::ArrayDesc desc{};
    std::string problem;  // why the column takes no array: its shape is unknown
  };
  const Shape& ShapeOf(std::string_view table, std::string_view column);

  Connection& connection_;
  std::vector<Shape> shapes_;
  std::vector<char> slice_;
};

}  // namespace rebuild
