// The order in which the objects of source text that wait for the routines are
// created: the views that read procedures or call functions (and the views made after
// them), the triggers of views, the bodies of functions, procedures and packages, and
// the computed columns, checks, domain checks and expression indices that call routines
// or read views. Every routine exists by then with an empty body (a package with its
// header), so any of them may call any routine; what each needs first is:
//   - every view it names (a view must exist to be read);
//   - every index it names (a PLAN may name an index that waits for a routine);
//   - for a body, a trigger or an expression: the triggers of the views it names (a
//     trigger makes a view updatable, and a statement that writes to a view without
//     one is refused);
//   - for a view: the bodies of the routines it reads, when that makes no cycle (a
//     view over a view over a procedure holds the type of the procedure's output, and
//     the engine then refuses to give the procedure its body).
// A cycle of the first three kinds, which only damage makes, is left in the given order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CDatabase;

namespace script {

enum class OrderedKind { kView, kViewTrigger, kRoutineBody, kTableExpression };

// One object to create. Names are raw (apostrophes as SQL writes them in a name).
struct OrderedObject {
  OrderedKind kind = OrderedKind::kView;
  std::string name;             // view, trigger, routine, package or index; may be empty for a
                                // table expression
  std::string view;             // the view of a trigger
  std::string source;           // as stored: the names it reads
  std::vector<std::string> uses;  // the names it reads (catalog and source)
  std::string statement;        // what is written, whole (a view the view pass leaves has
                                // no terminator until the procedure pass gives it its block)
};

// The positions of `objects` in creation order: each after what it needs (above),
// otherwise in the given order.
std::vector<size_t> CreationOrder(const std::vector<OrderedObject>& objects);

// The names a source holds outside strings and comments: words upper-cased, quoted
// identifiers without their quotes, in the order met (repeats left out).
std::vector<std::string> SourceNames(std::string_view source);

// RDB$DEPENDENCIES by dependent: the raw names each object depends on, by its
// RDB$DEPENDENT_TYPE and raw name.
class RecordedDependencies {
 public:
  // Object types of RDB$DEPENDENCIES.
  static constexpr int64_t kView = 1;
  static constexpr int64_t kTrigger = 2;
  static constexpr int64_t kComputedField = 3;
  static constexpr int64_t kProcedure = 5;
  static constexpr int64_t kFunction = 15;
  static constexpr int64_t kPackageBody = 19;

  // kOk or kBreak.
  int Load(CDatabase& db);
  // The recorded names followed by the names of `source` not recorded.
  std::vector<std::string> Uses(int64_t type, const std::string& rawName, std::string_view source) const;

 private:
  std::map<std::pair<int64_t, std::string>, std::vector<std::string>> uses_;
};

// The raw names of the views, procedures, functions, packages and user indices of the
// database, read once per run; null on a break.
const std::set<std::string>* LaterObjectNames(CDatabase& db);

// True when a name of `text` (SourceNames) is one of `names`.
bool NamesAny(std::string_view text, const std::set<std::string>& names);

// The statements of `statements` (each with its terminator) that name a view, a
// procedure, a function, a package or a user index of the database move, in the order
// given, to db.routineExpressions: the procedure pass writes them once those exist.
// kOk or kBreak.
int DeferExpressionsOnRoutines(CDatabase& db, std::vector<std::string>* statements);

}  // namespace script
