// The order of the objects that wait for the routines: each after the views it names,
// a statement that writes to a view after the view's triggers, a view after the bodies
// of the procedures it reads unless that closes a cycle; otherwise the given order.
#include <gtest/gtest.h>

#include "script/passes/creation_order.h"

namespace script {
namespace {

// The view argument is for triggers and names the view they belong to; other kinds leave it empty.
// An object's statement is not set here.
OrderedObject Object(OrderedKind kind, std::string name, std::vector<std::string> uses,
                     std::string view = {}) {
  OrderedObject object;
  object.kind = kind;
  object.name = std::move(name);
  object.uses = std::move(uses);
  object.view = std::move(view);
  return object;
}

// CreationOrder returns positions in the given list, not objects. An object without a name is
// shown by its statement, so it can still be told apart in the expected order.
std::vector<std::string> Names(const std::vector<OrderedObject>& objects) {
  std::vector<std::string> names;
  for (const size_t at : CreationOrder(objects))
    names.push_back(objects[at].name.empty() ? objects[at].statement : objects[at].name);
  return names;
}

TEST(CreationOrder, EachObjectFollowsWhatItNeeds) {
  using K = OrderedKind;
  struct Case {
    const char* what;
    std::vector<OrderedObject> objects;
    std::vector<std::string> order;
  };
  // A nameless object that uses V_UPD, so it has to wait for that view's trigger as a routine body
  // does.
  OrderedObject check = Object(K::kTableExpression, "", {"T", "V_UPD", "F"});
  check.statement = "CHECK";
  // Names that no object in the list bears, such as T, F and X, hold nothing back. In the case of
  // the writers, the trigger names P and P names the trigger's view: the body waits for the
  // trigger, not the other way round, and P stays ahead of CHECK as given. In the cycle of views,
  // A comes first in the list, so B is put ahead of it, and B's own need of A is given up.
  const Case cases[] = {
      {"a view over a view over a procedure waits for the procedure's body",
       {Object(K::kView, "V2", {"V1"}), Object(K::kView, "V1", {"P"}), Object(K::kRoutineBody, "P", {"T"})},
       {"P", "V1", "V2"}},
      {"a body that reads a view over its own procedure comes after the view",
       {Object(K::kView, "V", {"P"}), Object(K::kRoutineBody, "P", {"V", "T"})},
       {"V", "P"}},
      {"the same, whichever comes first",
       {Object(K::kRoutineBody, "P", {"V", "T"}), Object(K::kView, "V", {"P"})},
       {"V", "P"}},
      {"writers of a view follow its triggers, which follow the view",
       {Object(K::kRoutineBody, "P", {"V_UPD"}), check,
        Object(K::kViewTrigger, "V_UPD_BU", {"V_UPD", "T", "P"}, "V_UPD"), Object(K::kView, "V_UPD", {"T"})},
       {"V_UPD", "V_UPD_BU", "P", "CHECK"}},
      {"a view reads another view without waiting for its triggers",
       {Object(K::kView, "V_TOP", {"V_UPD"}), Object(K::kViewTrigger, "TR", {"V_UPD"}, "V_UPD"),
        Object(K::kView, "V_UPD", {"T"})},
       {"V_UPD", "V_TOP", "TR"}},
      {"without needs the given order stands",
       {Object(K::kView, "B", {"T"}), Object(K::kRoutineBody, "A", {"X"}), Object(K::kView, "C", {})},
       {"B", "A", "C"}},
      {"a cycle of views, which only damage makes, loses no object",
       {Object(K::kView, "A", {"B"}), Object(K::kView, "B", {"A"})},
       {"B", "A"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Names(c.objects), c.order) << c.what;
}

TEST(CreationOrder, SourceNamesAreTheWordsAndQuotedNamesOutsideStringsAndComments) {
  // Bare words are put in upper case, while a quoted name keeps its case and its trailing blank,
  // with the doubled quote made single. Each name is listed once, where it first occurs: ID
  // appears several times in the source and once in the result. Keywords are not filtered out.
  // V_HIDDEN, V_TEXT and P are missing because they stand in a comment or a string.
  EXPECT_EQ(SourceNames("select id from \"My \"\"View\"\" \" v -- V_HIDDEN\n"
                        "where v.n = 'V_TEXT' /* P */ and id in (select id from my_proc(ID))"),
            (std::vector<std::string>{"SELECT", "ID", "FROM", "My \"View\" ", "V", "WHERE", "N", "AND", "IN",
                                      "MY_PROC"}));
}

}  // namespace
}  // namespace script
