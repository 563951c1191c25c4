// SortUsingDeclarations: a changed block of using-declarations is sorted.
#include <gtest/gtest.h>

#include "platform/quarn/format/using_declarations.h"
#include "tests/platform/quarn/format/option_table.h"

namespace quarn::format {
namespace {

using testing::runOptionTable;

constexpr const char* kBlock =
    "using std::vector;\n"
    "using  std::string ; // text\n"
    "using ::abs;\n"
    "using std::chrono::seconds;\n"
    "using Std::Map;\n"
    "using std::size_t;\n"
    "using namespace std;\n"
    "using b::X;\n"
    "using a::X;\n"
    "\n"
    "using z::Z;\n"
    "using y::Y;\n";

TEST(UsingDeclarationTest, SortUsingDeclarations) {
  runOptionTable({
      // Blocks end at a using-directive and at an empty line; the last
      // part of a name sorts before namespaces at its depth, case aside.
      {"{SortUsingDeclarations: true}", kBlock,
       "using ::abs;\n"
       "using Std::Map;\n"
       "using std::size_t;\n"
       "using std::string; // text\n"
       "using std::vector;\n"
       "using std::chrono::seconds;\n"
       "using namespace std;\n"
       "using a::X;\n"
       "using b::X;\n"
       "\n"
       "using y::Y;\n"
       "using z::Z;\n"},
      {"{SortUsingDeclarations: false}", kBlock,
       "using std::vector;\n"
       "using std::string; // text\n"
       "using ::abs;\n"
       "using std::chrono::seconds;\n"
       "using Std::Map;\n"
       "using std::size_t;\n"
       "using namespace std;\n"
       "using b::X;\n"
       "using a::X;\n"
       "\n"
       "using z::Z;\n"
       "using y::Y;\n"},
      // One changed line sorts its block; lines not changed keep their
      // bytes, other blocks stay.
      {"{}", "using c::C;\nusing  b::B ;\nusing a::A;  \n\nusing z::Z;\nusing y::Y;\n",
       "using a::A;  \nusing b::B;\nusing c::C;\n\nusing z::Z;\nusing y::Y;\n",
       2, 2},
      // Aliases and members of a class are no using-declarations to sort
      // past; "using typename" is.
      {"{}",
       "struct D : B {\n  using typename B::y;\n  using B::x;\n  using T = "
       "int;\n  using B::a;\n};\n",
       "struct D : B {\n  using B::x;\n  using typename B::y;\n  using T = "
       "int;\n  using B::a;\n};\n"},
      // Where formatting is off nothing moves.
      {"{}",
       "// quarn-format off\nusing b::B;\n// quarn-format on\nusing a::A;\n",
       "// quarn-format off\nusing b::B;\n// quarn-format on\nusing a::A;\n"},
  });
}

TEST(UsingDeclarationTest, Order) {
  std::vector<std::string_view> names = {"std::vector", "a", "std::chrono::x",
                                         "std::Map", "::a", "A"};
  std::vector<size_t> order = usingDeclarationOrder(names);
  std::vector<std::string_view> sorted;
  for (size_t k : order) sorted.push_back(names[k]);
  EXPECT_EQ(sorted, (std::vector<std::string_view>{
                        "A", "a", "::a", "std::Map", "std::vector",
                        "std::chrono::x"}));
}

}  // namespace
}  // namespace quarn::format
