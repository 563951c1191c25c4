// The Penalty options: weights of the line breaker, in the units style
// files use, each scaled against its default.
#include <gtest/gtest.h>

#include "tests/platform/quarn/format/option_table.h"

namespace quarn::format {
namespace {

using testing::runOptionTable;

constexpr const char* kCall =
    "int value = compute_something(first_argument, second_argument);\n";
constexpr const char* kAligned =
    "int value = compute_something(first_argument,\n"
    "                              second_argument);\n";
constexpr const char* kAfterAssignment =
    "int value =\n    compute_something(first_argument, second_argument);\n";

TEST(PenaltyTest, BreaksWeighedAgainstEachOther) {
  runOptionTable({
      // At as many lines, the break at the lowest nesting.
      {"{ColumnLimit: 60}", kCall, kAfterAssignment},
      // A dear break at the assignment.
      {"{ColumnLimit: 60, PenaltyBreakAssignment: 50}", kCall, kAligned},
      // A cheap break after the call's '('.
      {"{ColumnLimit: 60, PenaltyBreakBeforeFirstCallParameter: 0, "
       "PenaltyBreakAssignment: 50}",
       kCall, "int value = compute_something(\n    first_argument, second_argument);\n"},
      // Which a dear break after any '(' outweighs.
      {"{ColumnLimit: 60, PenaltyBreakBeforeFirstCallParameter: 0, "
       "PenaltyBreakAssignment: 50, PenaltyBreakOpenParenthesis: 200}",
       kCall, kAligned},
      // A column past the limit cheaper than a break, or not.
      {"{ColumnLimit: 60, PenaltyExcessCharacter: 10}", kCall, kCall},
      {"{ColumnLimit: 60, PenaltyExcessCharacter: 100}", kCall,
       kAfterAssignment},
      {"{ColumnLimit: 45, PenaltyReturnTypeOnItsOwnLine: 0}",
       "std::vector<int> compute_values(int first, int second);\n",
       "std::vector<int>\ncompute_values(int first, int second);\n"},
      {"{ColumnLimit: 45, PenaltyReturnTypeOnItsOwnLine: 1000}",
       "std::vector<int> compute_values(int first, int second);\n",
       "std::vector<int> compute_values(int first,\n"
       "                                int second);\n"},
      // Where the breaker chooses the break after a template header.
      {"{ColumnLimit: 60, AlwaysBreakTemplateDeclarations: No}",
       "template <typename T> T identity_of_the_value(T value_to_return);\n",
       "template <typename T>\nT identity_of_the_value(T value_to_return);\n"},
      {"{ColumnLimit: 60, AlwaysBreakTemplateDeclarations: No, "
       "PenaltyBreakTemplateDeclaration: 1000}",
       "template <typename T> T identity_of_the_value(T value_to_return);\n",
       "template <typename T> T\nidentity_of_the_value(T value_to_return);\n"},
  });
}

constexpr const char* kStream =
    "void f() {\n"
    "  output_stream_name << alpha_value << beta_value;\n"
    "}\n";

constexpr const char* kLongStream =
    "void f() {\n"
    "  output_stream_name << alpha_v << beta_valu_x << gamma_val;\n"
    "}\n";

// The later '<<' of a stream line up under the first; a break before the
// first one weighs what PenaltyBreakFirstLessLess says.
TEST(PenaltyTest, BreakBeforeTheFirstShift) {
  const char* underFirst =
      "void f() {\n"
      "  output_stream_name << alpha_value\n"
      "                     << beta_value;\n"
      "}\n";
  const char* beforeFirst =
      "void f() {\n"
      "  output_stream_name\n"
      "      << alpha_v << beta_valu_x << gamma_val;\n"
      "}\n";
  runOptionTable({
      {"{ColumnLimit: 45}", kStream, underFirst},
      // Free, the break before the first '<<' wins a tie.
      {"{ColumnLimit: 45, PenaltyBreakFirstLessLess: 0}", kStream,
       "void f() {\n"
       "  output_stream_name\n"
       "      << alpha_value << beta_value;\n"
       "}\n"},
      {"{ColumnLimit: 45, PenaltyBreakFirstLessLess: 1000}", kStream,
       underFirst},
      // One break before the first '<<' against two after it.
      {"{ColumnLimit: 45}", kLongStream, beforeFirst},
      {"{ColumnLimit: 45, PenaltyBreakFirstLessLess: 1000}", kLongStream,
       "void f() {\n"
       "  output_stream_name << alpha_v\n"
       "                     << beta_valu_x\n"
       "                     << gamma_val;\n"
       "}\n"},
  });
}

}  // namespace
}  // namespace quarn::format
