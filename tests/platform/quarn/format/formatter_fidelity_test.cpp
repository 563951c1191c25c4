// Golden tables of code as a project formatted in a preset writes it: each
// case formatted whole must come out exactly as written (already formatted
// code stays byte-identical), or as the expected text when it is given.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/quarn/format/formatter.h"
#include "tests/platform/quarn/format/format_test_util.h"

namespace quarn::format {
namespace {

using testing::wholeFile;
using S = FormatStyle;

// One row of a golden table. The row owns none of its texts, so what the pointers refer to must
// live until runTable returns: string literals do, and the test of the 400-row table keeps its
// strings as locals for the same reason. Rows are filled in by position, and four of the five
// fields are plain character pointers, so swapping two of those fields would still compile in each
// table and quietly mix names, presets and code.
struct Case {
  // States the rule the row checks, and is printed when a comparison fails. Some names read on
  // from the row above ("than in VOLN", "but a braced list stays with its '='"), so moving rows
  // around can make a failure message hard to read.
  const char* Name;
  // Looked up by getPredefinedStyle. A name that it does not accept ends the whole table, not just
  // the row.
  const char* Preset;
  // Adjusts the preset after it is loaded, so what it sets wins over the preset. A row that passes
  // nullptr gets an empty function, which runTable tests for before calling.
  std::function<void(FormatStyle&)> Configure;
  // The whole text of a file, final newline included. When Expected is null it serves as the
  // golden text too, so it must then already be in the form the formatter writes.
  const char* Input;
  const char* Expected;  // null: the input itself
};

// Runs each row through two formatting passes: the first must give the expected text, the second
// must leave the first one's output alone. The function has to return void, because ASSERT_TRUE
// leaves it with a plain return. Failed EXPECT_EQ checks do not stop the loop, so one run reports
// all rows that differ.
void runTable(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Made anew for each row, so that what one row's Configure sets cannot leak into the rows
    // after it.
    FormatStyle style;
    // An assertion rather than an expectation: without a filled style, the comparisons below would
    // say nothing about the preset. On failure it returns from runTable, so the later rows of this
    // table are not run, and the message names the row that stopped it.
    ASSERT_TRUE(getPredefinedStyle(c.Preset, &style)) << c.Name;
    // Calling an empty std::function throws std::bad_function_call, so rows without a Configure
    // must skip this step.
    if (c.Configure) c.Configure(style);
    // The view's length comes from the terminating null character, so a row's text cannot hold a
    // null character of its own. The same view is used for the text and for the range over it,
    // which keeps the two in step.
    std::string_view input = c.Input;
    // Copied into a std::string so that EXPECT_EQ compares characters. Two const char* values
    // would be compared as addresses.
    std::string expected = c.Expected ? c.Expected : c.Input;
    // One range over the whole text marks everything as changed, so no part escapes formatting for
    // lying outside a change. The file name is the same for each row; the include test below,
    // whose result depends on the name, calls the formatter itself with another one.
    std::string out =
        reformatChangedLines(input, {wholeFile(input)}, style, "t.cpp");
    // The message carries the row's name and preset, since gtest's own output points at this
    // shared line for each row and cannot tell which one failed.
    EXPECT_EQ(out, expected) << c.Name << " (" << c.Preset << ")";
    // The second pass starts from the actual output, not from the expected text, and its range is
    // computed again because the first pass may have changed the length. For a row whose text came
    // back unchanged this repeats the first call; it adds most where the layout changed, as a rule
    // that depends on how the input was broken could settle only on the second pass.
    std::string again =
        reformatChangedLines(out, {wholeFile(out)}, style, "t.cpp");
    // Compared with the first output rather than with the expected text, so a layout that is wrong
    // but stable is reported once, by the check above, and a failure here means that formatting
    // twice differs from formatting once.
    EXPECT_EQ(again, out) << c.Name << " (" << c.Preset << ", again)";
  }
}

// Covers where a line may end around an operator: after it by default, before it in GNU or when
// BreakBeforeBinaryOperators is set. The rows also fix what the next line aligns with, namely the
// first operand, a step right of it for a nested operation, or the plain continuation indent when
// AlignOperands is off. Streams have a rule of their own, since their '<<' starts the continuation
// line even in Google, where '&&' ends it.
TEST(FormatterFidelityTest, BinaryOperatorsEndTheLineUnlessTheStyleBreaksBefore) {
  // On one line the return statement takes 84 columns, so it must break once. Up to the end of the
  // second operand it takes 78. With the operator at the line's end, keeping that operand would
  // need 81 columns, so Google breaks after the first '&&'. GNU moves the operator down, the first
  // line stays at 78, and only '&& c' goes to the next line. One text thus shows both rules.
  const char* returned =
      "bool f() {\n"
      "  return first_condition_of_the_long_test && second_condition_of_the_long_test "
      "&& c;\n"
      "}\n";
  // In the Chromium condition the input is broken inside the comparison. Broken after '||'
  // instead, the comparison stays whole at 75 columns, so the outer, weaker operator takes the
  // break. In the row with kNoRow the comparison cannot stay whole even on its own line: it starts
  // at column 9 and would pass 80. It breaks after '>' and its right side goes to column 13, a
  // step of 4 right of the operand, to show that it belongs to the nested comparison and not to
  // the '&&'.
  runTable({
      {"a break after the operator, operands aligned", "Google", nullptr,
       returned,
       "bool f() {\n"
       "  return first_condition_of_the_long_test &&\n"
       "         second_condition_of_the_long_test && c;\n"
       "}\n"},
      {"the same in VOLN", "VOLN", nullptr, returned,
       "bool f() {\n"
       "  return first_condition_of_the_long_test &&\n"
       "         second_condition_of_the_long_test && c;\n"
       "}\n"},
      {"GNU breaks before the operator, aligned with the operand", "GNU",
       nullptr, returned,
       "bool\n"
       "f ()\n"
       "{\n"
       "  return first_condition_of_the_long_test && second_condition_of_the_long_test\n"
       "         && c;\n"
       "}\n"},
      {"a condition broken after '||'", "Chromium", nullptr,
       "void f() {\n"
       "  if (!scheduler.is_paused() || scheduler.pending_jobs() + incoming >\n"
       "                                    std::size(slots) - kReserved) {\n"
       "    flush();\n"
       "  }\n"
       "}\n",
       "void f() {\n"
       "  if (!scheduler.is_paused() ||\n"
       "      scheduler.pending_jobs() + incoming > std::size(slots) - kReserved) {\n"
       "    flush();\n"
       "  }\n"
       "}\n"},
      {"an operand of a kept operator is not broken inside; broken, its "
       "nested comparison goes a step right",
       "Google", nullptr,
       "bool fits(const Table& table, int row) {\n"
       "  return row != kNoRow && table.offset_of_row * kRowWidth > "
       "static_cast<int64_t>(table.capacity_in_bytes() - kRowWidth);\n"
       "}\n",
       "bool fits(const Table& table, int row) {\n"
       "  return row != kNoRow &&\n"
       "         table.offset_of_row * kRowWidth >\n"
       "             static_cast<int64_t>(table.capacity_in_bytes() - "
       "kRowWidth);\n"
       "}\n"},
      {"an initialiser continues under its first operand", "Mozilla", nullptr,
       "int total_of_everything = first_value_of_the_sum + "
       "second_value_of_the_sum +\n"
       "                          third_value_of_the_sum + fourth_value;\n",
       nullptr},
      {"NonAssignment still ends the line with '='", "Google",
       [](S& s) {
         // Under NonAssignment the '+' moves to the start of the next line while '=' stays at the
         // end of its own. The row holds one statement of each sort, so a change that treated the
         // two alike would fail on one of them.
         s.BreakBeforeBinaryOperators =
             S::BinaryOperatorBreakingStyle::NonAssignment;
       },
       "void f() {\n"
       "  auto the_first_value_of_the_computation =\n"
       "      compute_the_value_of_the_thing(argument) + 1;\n"
       "  int x = first_value_of_the_sum_of_all_parts\n"
       "          + second_value_of_the_sum_of_all_parts;\n"
       "}\n",
       nullptr},
      {"All breaks before '=' too", "Google",
       [](S& s) {
         // Under All the '=' moves down as well and starts the continuation line at column 6, the
         // statement's 2 plus a step of 4. This and the row before differ in that one setting.
         s.BreakBeforeBinaryOperators = S::BinaryOperatorBreakingStyle::All;
       },
       "void f() {\n"
       "  auto the_first_value_of_the_computation\n"
       "      = compute_the_value_of_the_thing(argument) + 1;\n"
       "}\n",
       nullptr},
      {"a stream that breaks does so after each line of its output",
       "Google", nullptr,
       "void f() {\n"
       "  out << \"Name of the file that was read: \" << name << \"\\n\" << \"Points: \" "
       "<< count << '\\n' << \"Cells: \" << cells;\n"
       "  std::cout << \"value\" << std::endl << \"the other one\" << x;\n"
       "}\n",
       "void f() {\n"
       "  out << \"Name of the file that was read: \" << name << \"\\n\"\n"
       "      << \"Points: \" << count << '\\n'\n"
       "      << \"Cells: \" << cells;\n"
       "  std::cout << \"value\" << std::endl << \"the other one\" << x;\n"
       "}\n"},
      {"a stream's '<<' starts the continuation line", "Google", nullptr,
       "void f() {\n"
       "  std::cout << \"the first part of the message\" << value_of_it << \"and\"\n"
       "            << \"the rest\";\n"
       "}\n",
       nullptr},
      {"operands at the continuation indent when not aligned", "Google",
       [](S& s) { s.AlignOperands = S::OperandAlignmentStyle::DontAlign; },
       returned,
       "bool f() {\n"
       "  return first_condition_of_the_long_test &&\n"
       "      second_condition_of_the_long_test && c;\n"
       "}\n"},
      {"a break at '=' only when the right-hand side then fits", "Google",
       nullptr,
       "void f() {\n"
       "  const auto& selected_printer =\n"
       "      settings::lookup_or_default<devices::Printer>(printer_name, fallback);\n"
       "  int x = first_operand_of_the_sum_expression +\n"
       "          second_operand_of_the_sum_expression + c;\n"
       "}\n",
       nullptr},
      {"the first of several arguments, broken at an operator, continues "
       "a step right, and the next argument starts a line",
       "Chromium", nullptr,
       "void f() {\n"
       "  WriteFrame(static_cast<const uint8_t*>(frame_buffer_base_address) +\n"
       "                 frame_stride_in_bytes * current_row,\n"
       "             frame_stride_in_bytes, kFlushAfterWrite);\n"
       "  Log(\"an argument broken at its operator stays under its start, as here: \" +\n"
       "      label);\n"
       "}\n",
       nullptr},
      {"an operand after a comma continues further right than one after "
       "'('",
       "Chromium", nullptr,
       "void f() {\n"
       "  Report(MakeMessage(reader, \"Unexpected word in the column header block: \" +\n"
       "                                 word.Text()));\n"
       "  Report(MakeMessage(\"Unexpected word in the header block, namely: \" +\n"
       "                     word.Text()));\n"
       "}\n",
       nullptr},
  });
}

// The characters '*', '&', '&&', '<', '>' and '::' can be operators or parts of a type, and the
// spacing around them shows which reading the formatter chose. Most rows hold text that must come
// back unchanged, so a type taken for a multiplication or a comparison shows up as an added or
// lost space. Several rows put a real operation beside the declarator, such as '(a) * b' beside
// '(int)-x', to catch a rule that reaches too far.
TEST(FormatterFidelityTest, DeclaratorsAndMemberAccessAreNotBinaryOperators) {
  // The row with ColumnLimit 40 writes one declaration twice, once split after 'geo::' and once
  // whole, and expects the same layout for both, so the breaks in the input must not count. The
  // parameter does not fit even on a line of its own: from column 6, '_Out_ geo::size* cell_size)
  // noexcept;' ends at column 43. It therefore breaks after '::', and the rest, at column 10, ends
  // at 46 minus 10, that is 36.
  runTable({
      {"the parameters of a function type among template arguments",
       "Google", nullptr,
       "std::function<void(const std::string& name, int* count)> visit;\n"
       "void Walk(Callback<Status(const Node& node)> on_node);\n",
       nullptr},
      {"references and pointers to pointers", "Google", nullptr,
       "void f(const std::string& m, char** buf, F&& f, Args&&... args);\n"
       "T** q = reinterpret_cast<T**>(p);\n"
       "const char* const* names = static_cast<const char* const*>(p);\n",
       nullptr},
      {"the same on the right", "VOLN", nullptr,
       "void f(const std::string &m, char **buf, F &&f, Args &&...args);\n"
       "T **q = reinterpret_cast<T **>(p);\n",
       nullptr},
      {"function pointer and array reference declarators after their type",
       "Google", nullptr,
       "typedef Sink (*MakeSink)();\n"
       "typedef std::istream& (*Reader)(std::istream&);\n"
       "template <typename In, typename Out>\n"
       "struct Shape<Out (*)(In)> {\n"
       "  using Kind = Out (*)(In);\n"
       "  static bool Check(Out (*fn)(In), const In (&all)[4]);\n"
       "  int (Pool::*grow_)(int) const;\n"
       "};\n"
       "size_t CountOf(const char (&)[kMax]);\n"
       "void Run() {\n"
       "  std::move(*handler_)(std::forward<In>(in));\n"
       "  apply(*first)(second);\n"
       "}\n",
       nullptr},
      {"the same with the reference on the name's side", "VOLN", nullptr,
       "typedef std::istream &(*Reader)(std::istream &);\n"
       "size_t CountOf(const char (&)[kMax]);\n",
       nullptr},
      {"a prefix operator after a cast", "Google", nullptr,
       "void f() {\n"
       "  foo((void*)&var, (int)-x, (const char*)*p);\n"
       "  int y = (a) * b;\n"
       "}\n",
       nullptr},
      {"a conjunction of template arguments", "Google", nullptr,
       "static_assert(IsPointer<F> && IsFunction<G>, \"\");\n"
       "constexpr bool kBoth = std::is_same_v<A, B> && std::is_same_v<C, D>;\n"
       "void f(std::vector<int>&& v, Foo<T>& r);\n",
       nullptr},
      {"a type written over lines is laid out as when written whole",
       "Google", [](S& s) { s.ColumnLimit = 40; },
       "class Engine {\n"
       "  Status GetCellSize(_Out_ geo::\n"
       "                         size* cell_size) noexcept;\n"
       "  Status GetCellSize(_Out_ geo::size* cell_size) noexcept;\n"
       "};\n",
       "class Engine {\n"
       "  Status GetCellSize(\n"
       "      _Out_ geo::\n"
       "          size* cell_size) noexcept;\n"
       "  Status GetCellSize(\n"
       "      _Out_ geo::\n"
       "          size* cell_size) noexcept;\n"
       "};\n"},
      {"parameters after an annotation macro", "Google", nullptr,
       "Status ReadHeader(_In_ const Stream& stream, _Out_ Header* header);\n"
       "Status Close(IN_OPT Handle* handle) const;\n"
       "Status Reopen(_In_ _Out_ Handle* handle, _In_ _Out_ int& flags);\n",
       nullptr},
      {"the parameters of function types", "Google", nullptr,
       "void Watch(std::function<void(const Path& path, Event* event)> on_change);\n"
       "std::vector<std::function<bool(const Entry& entry)>> filters;\n"
       "using Callback = void (*)(const Message& message, void* context);\n"
       "template <typename T>\n"
       "struct MemberOf<Node* (Node::*)(const std::vector<T>&)> {};\n"
       "void f() {\n"
       "  total = scale * (*next)(left & right);\n"
       "}\n",
       nullptr},
      {"member access after a call", "Google", nullptr,
       "void f() {\n"
       "  ns::f()->g();\n"
       "  plumb::get_impl<Model>(p)->Delete();\n"
       "}\n"
       "auto g() -> int;\n",
       nullptr},
      {"template arguments with '!' and a defaulted pointer parameter",
       "Google", nullptr,
       "template <typename T, typename = std::enable_if_t<!std::is_void_v<T>>>\n"
       "void f(T t);\n"
       "template <typename T, typename std::enable_if<X<T>::value>::type* = "
       "nullptr>\n"
       "void g(T t);\n",
       nullptr},
      {"a lambda called where it is defined", "Google", nullptr,
       "void f() {\n"
       "  static const auto kValue = [] {\n"
       "    int x = 1;\n"
       "    return x;\n"
       "  }();\n"
       "}\n",
       nullptr},
      {"asm operands", "Google", nullptr,
       "void f() { asm volatile(\"mov %1, %0\" : \"=r\"(x) : \"r\"(y)); }\n",
       nullptr},
      {"new of an array of a built-in type, and a structured binding",
       "Google", nullptr,
       "void f() {\n"
       "  char* p = new char[n];\n"
       "  auto buffer = std::make_unique<wchar_t[]>(n);\n"
       "  auto [key, value] = *it;\n"
       "}\n",
       nullptr},
      {"a parameter led by an annotation macro", "Google", nullptr,
       "[[nodiscard]] int Engine::Size(_Out_ geo::size* out) noexcept;\n"
       "[[nodiscard]] int Engine::Name(_In_ const wchar_t* name, "
       "_Out_opt_ Item** item);\n",
       nullptr},
      {"a pointer returned by a function with language linkage", "VOLN",
       nullptr,
       "extern \"C\" inline Obj *make_obj(Type *type, Obj *, Obj *);\n"
       "extern \"C\" Obj *other(int *x);\n",
       nullptr},
      {"fold expressions, an empty macro argument and operator,", "VOLN",
       nullptr,
       "template <typename... Ts> bool all(const Ts &...xs) {\n"
       "  return (... && xs) && (xs || ...) && (0 + ... + xs) > 0;\n"
       "}\n"
       "DEFINE_MODULE(name, , options()) {}\n"
       "pair operator,(const item &a, const item &b);\n",
       nullptr},
      {"statements in braces passed to a macro are spaced as a block", "Google",
       nullptr,
       "void f() {\n"
       "  CHECK_EVERY(items, { (void)item; });\n"
       "  CHECK_EVERY(items, { ::reset(item); });\n"
       "  CHECK_EVERY(items, { *out++ = item; });\n"
       "  int sizes[] = {1, 2};\n"
       "}\n",
       nullptr},
      {"a declaration of several variables with a comment after a comma "
       "puts each on a line of its own",
       "WebKit", nullptr,
       "struct Detector {\n"
       "    float *data, *peaks, // the peak profile\n"
       "        *sorted; // for the median\n"
       "    int gap, left;\n"
       "    int first, second; // both counted from one\n"
       "};\n",
       "struct Detector {\n"
       "    float *data,\n"
       "        *peaks, // the peak profile\n"
       "        *sorted; // for the median\n"
       "    int gap, left;\n"
       "    int first, second; // both counted from one\n"
       "};\n"},
      {"a declaration of several variables writes its '*' against each name",
       "Chromium", nullptr,
       "struct Packet {\n"
       "  char *head, *tail;\n"
       "  int *count, total;\n"
       "  std::map<int*, char*> *index, *spare;\n"
       "  char* single;\n"
       "};\n"
       "void f() {\n"
       "  Node *first = nullptr, *last = nullptr;\n"
       "  g(a * b, c);\n"
       "}\n",
       nullptr},
      {"declarations among the arguments of a macro that starts a "
       "declaration's line",
       "Chromium", nullptr,
       "DEFINE_HANDLER(OnClick, 2, Slot* target, Event* event) {\n"
       "  return CHECK(a * b, c);\n"
       "}\n"
       "class Widget {\n"
       "  PROPERTY(Menu* menu READ menu WRITE setTray);\n"
       "};\n"
       "void f() {\n"
       "  EACH(const Item & item, items) {\n"
       "    use(item);\n"
       "  }\n"
       "}\n",
       nullptr},
      {"ref-qualifiers", "Google", nullptr,
       "class C {\n"
       "  C& operator=(const C&) & = delete;\n"
       "  void f() const& = delete;\n"
       "  HRESULT G(_In_ CD_IO* const p) const override;\n"
       "};\n",
       nullptr},
  });
}

// Checks when a list that does not fit is filled line by line and when it takes one element per
// line. Parameters, arguments and braced lists are decided separately: Chromium packs arguments
// but not parameters, Mozilla packs neither. Lists that are not packed may still go whole onto the
// next line where the style allows it for them. The later rows cover what overrides this:
// comments, elements that span lines, lambdas, designated initialisers and column layouts.
TEST(FormatterFidelityTest, ListsThatAreNotBinPackedHaveOneElementPerLine) {
  // 100 columns on one line, with the parameters starting at column 21. Packed, the first line
  // ends at 66 after 'theirs,', because 'MergePolicy policy,' would bring it to 86. Unpacked, each
  // of the four parameters stands at column 21.
  const char* declaration =
      "bool ResolveConflict(const Revision& ours, const Revision& theirs, "
      "MergePolicy policy, Report* out);\n";
  // 95 columns on one line. Packed, the first line takes five arguments and ends at 74, and the
  // last argument goes under the first one at column 11. Mozilla gives each of the six a line, and
  // also puts the return type and the brace on lines of their own.
  const char* call =
      "void f() {\n"
      "  Schedule(kNightlyBackup, Weekdays(), hours(2), job, Retry::kWithBackoff, "
      "on_failure_handler);\n"
      "}\n";
  // In the column layout the number of columns is the most that fits. For the seven names the list
  // starts at column 24. With three columns the widest cells are 15, 19 and 15, so a line ends at
  // 75. With four they would be 19, 15, 15 and 11, which ends at 87 and is too wide. Three columns
  // give three rows, and each cell is padded to its column's width. Designated initialisers never
  // take this form, as the row with '.name' shows, though its seven elements are as many.
  runTable({
      {"Google packs parameters", "Google", nullptr, declaration,
       "bool ResolveConflict(const Revision& ours, const Revision& theirs,\n"
       "                     MergePolicy policy, Report* out);\n"},
      {"Chromium puts parameters one per line", "Chromium", nullptr,
       declaration,
       "bool ResolveConflict(const Revision& ours,\n"
       "                     const Revision& theirs,\n"
       "                     MergePolicy policy,\n"
       "                     Report* out);\n"},
      {"Chromium packs arguments", "Chromium", nullptr, call,
       "void f() {\n"
       "  Schedule(kNightlyBackup, Weekdays(), hours(2), job, Retry::kWithBackoff,\n"
       "           on_failure_handler);\n"
       "}\n"},
      {"Mozilla puts arguments one per line", "Mozilla", nullptr, call,
       "void\n"
       "f()\n"
       "{\n"
       "  Schedule(kNightlyBackup,\n"
       "           Weekdays(),\n"
       "           hours(2),\n"
       "           job,\n"
       "           Retry::kWithBackoff,\n"
       "           on_failure_handler);\n"
       "}\n"},
      {"arguments may all go onto the next line", "Mozilla", nullptr,
       "void\n"
       "f()\n"
       "{\n"
       "  return lookup(\n"
       "    name, kind + 1, nullptr, \"a long argument\", \"and a little "
       "more\");\n"
       "}\n",
       nullptr},
      {"a braced list is one element per line as arguments are", "VOLN",
       [](S& s) {
         // Applies to the braced lists of this row as it does to call arguments: once a list
         // breaks, each element has its own line. It holds for nested lists too, hence 'z' and
         // MODS on separate lines, while the short '{nullptr}' needs no break.
         s.BinPackArguments = false;
         // Lets '=' start a line, but that is not forced. kPalette keeps '= {' because its
         // elements fit from column 33. In kBindings the cast would start at column 31 and end at
         // 88, so '=' moves down and the cast, now at column 8, ends at 65.
         s.BreakBeforeBinaryOperators = S::BinaryOperatorBreakingStyle::All;
       },
       "static const Palette kPalette = {palette_names::default_theme, sizeof(ColorEntryRecord), kMaxColors - 1, BOLD | ITALIC};\n"
       "static Binding kBindings[] = {{\"undo\", // Kept for old scripts.\n"
       "    static_cast<Handler>(&Editor::undo_last_change_in_place), 'z', MODS}, {nullptr}};\n",
       "static const Palette kPalette = {palette_names::default_theme,\n"
       "                                 sizeof(ColorEntryRecord),\n"
       "                                 kMaxColors - 1,\n"
       "                                 BOLD | ITALIC};\n"
       "static Binding kBindings[]\n"
       "    = {{\"undo\", // Kept for old scripts.\n"
       "        static_cast<Handler>(&Editor::undo_last_change_in_place),\n"
       "        'z',\n"
       "        MODS},\n"
       "       {nullptr}};\n"},
      {"but one long enough to read as a table goes in aligned columns",
       "VOLN", [](S& s) { s.BinPackArguments = false; },
       "const int kTable[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,\n"
       "                      14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};\n",
       nullptr},
      {"arguments after one that spans lines start lines of their own",
       "VOLN", nullptr,
       "void f() {\n"
       "  run(R\"(\n"
       "first line\n"
       "  second line\n"
       ")\",\n"
       "      globals(), locals);\n"
       "}\n",
       "void f() {\n"
       "  run(R\"(\n"
       "first line\n"
       "  second line\n"
       ")\",\n"
       "      globals(),\n"
       "      locals);\n"
       "}\n"},
      {"a lambda among the middle arguments: the call breaks after '('",
       "VOLN", [](S& s) { s.BinPackArguments = false; },
       "void f() {\n"
       "  bus.subscribe(kTopicShutdown, [&state](const Event &e) { state.stop(e); }, kHighPriority,\n"
       "                once);\n"
       "  bus.subscribe(kTopicReload, [](const Event &e) { log(e); }, kLowPriority);\n"
       "}\n",
       "void f() {\n"
       "  bus.subscribe(\n"
       "      kTopicShutdown,\n"
       "      [&state](const Event &e) { state.stop(e); },\n"
       "      kHighPriority,\n"
       "      once);\n"
       "  bus.subscribe(kTopicReload, [](const Event &e) { log(e); }, kLowPriority);\n"
       "}\n"},
      {"parameters may not, in Chromium", "Chromium", nullptr,
       "quarn::DiagnosticsEngine diagnostics(\n"
       "    std::make_shared<quarn::DiagnosticIDs>(),\n"
       "    std::make_shared<quarn::DiagnosticOptions>(),\n"
       "    nullptr,\n"
       "    /*shouldOwnConsumer=*/true);\n",
       nullptr},
      {"outside bodies, an initialiser's arguments are one per line too",
       "Chromium", nullptr,
       "Renderer::Renderer(Engine* engine, uint32_t wait_limit)\n"
       "    : Stage(StageKind::kRenderer, engine, wait_limit, kDefaultFlags,\n"
       "            kNoLayersAtAll),\n"
       "      engine_(engine) {}\n",
       "Renderer::Renderer(Engine* engine, uint32_t wait_limit)\n"
       "    : Stage(StageKind::kRenderer,\n"
       "            engine,\n"
       "            wait_limit,\n"
       "            kDefaultFlags,\n"
       "            kNoLayersAtAll),\n"
       "      engine_(engine) {}\n"},
      {"inside a body, an object's constructor arguments are packed",
       "Chromium", nullptr,
       "void f() {\n"
       "  RetryTimer timer(clock.get(), budget, options.first_delay * 2,\n"
       "                   options.max_jitter);\n"
       "}\n",
       nullptr},
      {"a long braced list whose elements no column layout fits goes one "
       "per line; a short one packs",
       "Chromium", nullptr,
       "void f() {\n"
       "  const SocketOptions listening_socket_options{kFamilyInternetVersionSixWithScopeId, \"listener\", 64, port, kModeNonBlocking, true, kReuseAddressAllowed};\n"
       "  const Span window_span{reinterpret_cast<const char*>(frame->payload()), header_size, 4, kAllowPartial};\n"
       "  char tags[] = {'a', 'b', 'c', 'd'};\n"
       "}\n",
       "void f() {\n"
       "  const SocketOptions listening_socket_options{\n"
       "      kFamilyInternetVersionSixWithScopeId,\n"
       "      \"listener\",\n"
       "      64,\n"
       "      port,\n"
       "      kModeNonBlocking,\n"
       "      true,\n"
       "      kReuseAddressAllowed};\n"
       "  const Span window_span{reinterpret_cast<const char*>(frame->payload()),\n"
       "                         header_size, 4, kAllowPartial};\n"
       "  char tags[] = {'a', 'b', 'c', 'd'};\n"
       "}\n"},
      {"a long braced list whose elements a column layout fits goes in "
       "aligned columns, as many as the fewest rows need",
       "Chromium", nullptr,
       "void f() {\n"
       "  const Name names[] = {{\"first name\"}, {\"second\"}, {\"third name\"}, "
       "{\"fourth\"}, {\"the fifth name\"}, {\"sixth name\"}, {\"seventh\"}};\n"
       "  int values[] = {100, 2, 30000, 4, 5, 600, 7, 8, 9000, 10, 11, 12, 13, "
       "14, 15, 16, 17, 18, 19, 20, 21, 22, 23};\n"
       "}\n",
       "void f() {\n"
       "  const Name names[] = {{\"first name\"}, {\"second\"},         {\"third name\"},\n"
       "                        {\"fourth\"},     {\"the fifth name\"}, {\"sixth name\"},\n"
       "                        {\"seventh\"}};\n"
       "  int values[] = {100, 2,  30000, 4,  5,  600, 7,  8,  9000, 10, 11, 12,\n"
       "                  13,  14, 15,    16, 17, 18,  19, 20, 21,   22, 23};\n"
       "}\n"},
      {"designated initialisers go one per line once broken, never in "
       "columns",
       "Google", nullptr,
       "void f() {\n"
       "  Options options{.first_option_of_the_struct = 1, .second_option = "
       "compute_the(value), .third = 3};\n"
       "  Config c = {.name = \"a\", .size = 1, .count = 2, .depth = 3, .width = "
       "4, .height = 5, .mode = 7};\n"
       "  Point p{.x = 1, .y = 2};\n"
       "}\n",
       "void f() {\n"
       "  Options options{.first_option_of_the_struct = 1,\n"
       "                  .second_option = compute_the(value),\n"
       "                  .third = 3};\n"
       "  Config c = {.name = \"a\",\n"
       "              .size = 1,\n"
       "              .count = 2,\n"
       "              .depth = 3,\n"
       "              .width = 4,\n"
       "              .height = 5,\n"
       "              .mode = 7};\n"
       "  Point p{.x = 1, .y = 2};\n"
       "}\n"},
      {"a braced list of braced lists has one element per line, short of a "
       "table's many (which goes in columns)",
       "Google", nullptr,
       "void f() {\n"
       "  Routes routes{{\"/status\", StatusPage(server)}, {\"/metrics\", MetricsPage(kEveryMinute)}, {\"/\", index}};\n"
       "  int grid[2][3] = {{1, 2, 3}, {4, 5, 6}};\n"
       "  const Pair kPairs[] = {{\"one\", 1}, {\"two\", 2}, {\"three\", 3}, {\"four\", 4}, {\"five\", 5}, {\"six\", 6}, {\"seven\", 7}};\n"
       "}\n",
       "void f() {\n"
       "  Routes routes{{\"/status\", StatusPage(server)},\n"
       "                {\"/metrics\", MetricsPage(kEveryMinute)},\n"
       "                {\"/\", index}};\n"
       "  int grid[2][3] = {{1, 2, 3}, {4, 5, 6}};\n"
       "  const Pair kPairs[] = {{\"one\", 1},  {\"two\", 2}, {\"three\", 3}, {\"four\", 4},\n"
       "                         {\"five\", 5}, {\"six\", 6}, {\"seven\", 7}};\n"
       "}\n"},
      {"a break inside an argument puts the later ones on lines of their own",
       "Google", [](S& s) { s.BinPackArguments = false; },
       "void f() {\n"
       "  Call(first_argument, Inner(second_argument_of_the_inner_call,\n"
       "                             third_argument_of_the_inner_call),\n"
       "       last);\n"
       "}\n",
       "void f() {\n"
       "  Call(first_argument,\n"
       "       Inner(second_argument_of_the_inner_call,\n"
       "             third_argument_of_the_inner_call),\n"
       "       last);\n"
       "}\n"},
      {"a comment that starts a line at a comma breaks every comma", "Mozilla",
       nullptr,
       "void\n"
       "f()\n"
       "{\n"
       "  send(packet, length,\n"
       "       /*flush=*/true);\n"
       "}\n",
       "void\n"
       "f()\n"
       "{\n"
       "  send(packet,\n"
       "       length,\n"
       "       /*flush=*/true);\n"
       "}\n"},
  });
}

// Rows where several layouts are possible and the choice between them is what is checked. Breaks
// are weighed against each other: a break after '=' is preferred to one inside a call, a break
// after '::' is a last resort, and a type and its name part only when they must. Because the
// weights act together, changing one to satisfy a row can move others, so the table should be read
// as a whole.
TEST(FormatterFidelityTest, BreaksFollowThePenaltyModel) {
  // A worked case is 'smoothed_latency_ms', which takes 91 columns on one line. Breaking inside
  // the call and breaking after '=' both give two lines. The second is expected, with the whole
  // call at column 6 ending at 66, so no argument is separated from the others. The lambda row
  // shows the opposite choice: there '=' keeps the lambda's head beside it and the parameters
  // break, unless the head cannot fit on that line.
  runTable({
      {"once a declaration's type spans lines, the name starts a line",
       "Google", nullptr,
       "typedef container::unordered_set<queue_entry, container::hashing<false>,\n"
       "                                 container::power_of_two_buckets<true>>\n"
       "    task_set_type;\n",
       nullptr},
      {"adjacent literals of a right-hand side line up at its start", "VOLN",
       [](S& s) {
         // Blocks are indented by 4 here, so the statement starts at column 4 and its first
         // literal at column 40. The second literal must start at 40 as well, not at a
         // continuation indent.
         s.IndentWidth = 4;
         // At 99 columns both literals cannot share a line, yet the first still fits after '=', so
         // the only break needed is the one between them.
         s.ColumnLimit = 99;
         // Allows a break before '=', which the row expects not to be taken, since the literals
         // can be split where they stand.
         s.BreakBeforeBinaryOperators = S::BinaryOperatorBreakingStyle::All;
       },
       "void f() {\n"
       "    table.entry(\"ref_from_temp_slot\") = \"a dangling pointer to an unnamed "
       "temporary may be used \"\n"
       "                                        \"[-Wdangling-pointer]\";\n"
       "}\n",
       nullptr},
      {"a macro annotating a function goes whole onto a line of its own",
       "Google", nullptr,
       "class Journal {\n"
       " public:\n"
       "  bool FlushPendingRecordsToStorageNow() const\n"
       "      REQUIRES_HELD(journal_mutex_for_writing);\n"
       "  virtual void AppendRecord(const Record& record, int priority_level,\n"
       "                            std::ostream* trace) const\n"
       "      EXCLUDES_HELD(journal_mutex_for_writing) = 0;\n"
       "  void Seal(const Record& record, const Seal& seal_value)\n"
       "      REQUIRES_HELD(journal_mutex);\n"
       "  void Open() EXCLUDES_HELD(journal_mutex);\n"
       "};\n",
       nullptr},
      {"a return type broken inside its template arguments leaves the "
       "function's name a line of its own",
       "Google", nullptr,
       "template <typename Cursor>\n"
       "inline detail::RangeCollector<\n"
       "    typename ::std::iterator_traits<Cursor>::value_type>\n"
       "CollectRange(Cursor from, Cursor to) {\n"
       "  return detail::RangeCollector<\n"
       "      typename ::std::iterator_traits<Cursor>::value_type>(from, to);\n"
       "}\n",
       nullptr},
      {"a for statement breaks after a clause's ';' before a comma inside "
       "it, and a clause broken at its '=' leaves the next its own line",
       "Google", nullptr,
       "void Scan() {\n"
       "  for (auto cursor = entries_of_table.begin(); cursor != entries_of_table.end();\n"
       "       ++cursor, ++k) {\n"
       "    Use(cursor);\n"
       "  }\n"
       "  for (Registry::const_reverse_iterator cursor =\n"
       "           registered_entries_of_table_.rbegin();\n"
       "       cursor != registered_entries_of_table_.rend(); ++cursor) {\n"
       "  }\n"
       "}\n",
       nullptr},
      {"a macro annotating an overriding function", "Google", nullptr,
       "class Ledger : public Book {\n"
       "  void ClearLocked() override\n"
       "      REQUIRES_HELD(journal_mutex_for_writing_of_entries_in_the_table);\n"
       "};\n",
       nullptr},
      {"a typedef's type may start the next line whole, and its name "
       "then goes a step right of it",
       "Google", nullptr,
       "class Table {\n"
       "  typedef typename detail::Traits<Row>::ArgumentsOfTheRow ArgumentsOfTheRow;\n"
       "  typedef\n"
       "      typename detail::Traits<Row>::MakeTheResultIgnoredValue OriginalRowType;\n"
       "  typedef\n"
       "      typename RemoveConstFromKey<typename LhsContainerType::value_type>::type\n"
       "          LhsValue;\n"
       "};\n",
       nullptr},
      {"a trailing return type goes whole onto a line of its own before "
       "the parameters break, but not a lambda's",
       "Google", nullptr,
       "template <typename T, size_t... I>\n"
       "auto UnpackAllOfThem(const T& value, IndexSequence<I...>, int)\n"
       "    -> decltype(std::tie(get<I>(value)...)) {\n"
       "  return std::tie(get<I>(value)...);\n"
       "}\n"
       "struct Caller {\n"
       "  template <typename... Args>\n"
       "  auto operator()(Args&&... args) const\n"
       "      -> decltype((object_ptr->*method_ptr)(std::forward<Args>(args)...)) {\n"
       "    return (object_ptr->*method_ptr)(std::forward<Args>(args)...);\n"
       "  }\n"
       "  auto Size() const -> size_t { return 0; }\n"
       "};\n"
       "auto lambda = [](int first_argument, int second_argument) -> int {\n"
       "  return first_argument;\n"
       "};\n",
       nullptr},
      {"inside a body a variable's type and name stay together", "VOLN",
       [](S& s) {
         // The constructor's argument goes to column 8, the statement's 4 plus a continuation step
         // of 4.
         s.IndentWidth = 4;
         // The limit is wide enough for the lambda to stay on one line once it has moved down. The
         // break after '(' is then enough, and 'scope_guard' need not be parted from the
         // variable's name.
         s.ColumnLimit = 99;
       },
       "void f() {\n"
       "    scope_guard restore_the_flag_of_it(\n"
       "        [&]() { settings.attribute(\"the_flag\") = saved_flag_value_of_it; });\n"
       "}\n",
       nullptr},
      {"breaking before '=' and the operators after it: fewer lines first, "
       "and of as many the '=' kept",
       "VOLN",
       [](S& s) {
         // With this indent 'name' has its operands at column 33 if '=' is kept. The join call
         // with its '+' takes 70 columns and would end at 103, so '=' has to move down to column
         // 8.
         s.IndentWidth = 4;
         // The expected line that starts with '+ units::join' is exactly 99 columns wide, so the
         // row also checks that a line may be as long as the limit itself.
         s.ColumnLimit = 99;
         // For 'other' both choices take three lines: after a break before '=' the operands would
         // need 104 columns and so break once more. With the count equal, '=' stays on the name's
         // line and each '+' stands under the first operand at column 34.
         s.BreakBeforeBinaryOperators = S::BinaryOperatorBreakingStyle::All;
       },
       "struct S {\n"
       "    static constexpr auto name = text_of(\"measures.RateQuantity<<<\") + units::join(units::scaled_name(unit_reader<Dims>::name, kPrefix)...) + text_of(\"> per\") + base<rate>::label + text_of(\"end\");\n"
       "    static constexpr auto other = text_of(\"a.pairs[\") + ::gear::units::join_all(unit_reader<PartsOf>::name...) + text_of(\"end\");\n"
       "};\n",
       "struct S {\n"
       "    static constexpr auto name\n"
       "        = text_of(\"measures.RateQuantity<<<\")\n"
       "          + units::join(units::scaled_name(unit_reader<Dims>::name, kPrefix)...) + text_of(\"> per\")\n"
       "          + base<rate>::label + text_of(\"end\");\n"
       "    static constexpr auto other = text_of(\"a.pairs[\")\n"
       "                                  + ::gear::units::join_all(unit_reader<PartsOf>::name...)\n"
       "                                  + text_of(\"end\");\n"
       "};\n"},
      {"a qualified name breaks after '::' only when nothing else fits, "
       "and then the operand starts a line",
       "Chromium", nullptr,
       "void f() {\n"
       "  ASSERT_TRUE(orders.front().GetDeliveryWindowPreference() ==\n"
       "              shop::Checkout::OrderDetails::DeliveryWindowPreferences::\n"
       "                  kAsSoonAsPossible);\n"
       "  ASSERT_TRUE(orders.front().GetDeliveryWindowPreference() ==\n"
       "              shop::Checkout::OrderDetails::kAsSoonAsPossible);\n"
       "}\n",
       nullptr},
      {"an argument broken inside puts the next one on a line of its own",
       "Google", nullptr,
       "void f() {\n"
       "  EXPECT_EQ(\"the first part of a long message that is split over here again \"\n"
       "            \"two lines\", status.message());\n"
       "}\n",
       "void f() {\n"
       "  EXPECT_EQ(\n"
       "      \"the first part of a long message that is split over here again \"\n"
       "      \"two lines\",\n"
       "      status.message());\n"
       "}\n"},
      {"elements of a braced list after one broken inside", "Chromium",
       nullptr,
       "const Rule kRules[] = {\n"
       "    {\"heading\", Token::kHashSequence, kBlockLevelOnly, kNoEscape},\n"
       "    {\"fenced code\", Token::kBacktickRun, kBlockLevelOnly, kKeepRaw,\n"
       "     kLanguageTagAllowed},\n"
       "    {\"emphasis\", Token::kStar, kInlineOnly, kNoEscape}};\n",
       nullptr},
      {"a long type, then the name on a continuation line", "Chromium",
       nullptr,
       "class Catalogue {\n"
       "  InternationalStandardBookNumberRegistrationOffice\n"
       "      national_registration_office_for_isbn_prefixes_;\n"
       "  std::map<std::tuple<std::string, int, char>, std::vector<Entry>, by_title>\n"
       "      entries_by_title_year_and_edition;\n"
       "};\n"
       "void f(Shelf* shelf,\n"
       "       std::vector<InternationalStandardSerialNumberAgency>&\n"
       "           agencies_of_every_member_country) {}\n",
       nullptr},
      {"a value broken after '=' goes a step right of the name's line",
       "Chromium", nullptr,
       "void f() {\n"
       "  const InternationalStandardBookNumberRegistrationOffice*\n"
       "      preferred_office_for_the_current_region =\n"
       "          offices_indexed_by_region_code_.at(region_code);\n"
       "  double weighted_mean_of_it =\n"
       "      accumulate_weighted_samples(samples_of_it, weights) / total;\n"
       "}\n",
       nullptr},
      {"of two layouts that weigh alike, the one with fewer lines; a C "
       "variadic '...' may start a line as any parameter may",
       "VOLN",
       [](S& s) {
         // Members of the struct are at column 4 and bodies at 8. The return type 'static bool'
         // and the function's name share column 4 when they are on separate lines.
         s.IndentWidth = 4;
         // Wide enough for all three parameters of adopt_external_keeper to share a line once the
         // return type has a line of its own.
         s.ColumnLimit = 99;
         // Without packing, the parameters are either all on one line or one per line. The first
         // function takes the second form, with '...' alone under the first parameter. The second
         // keeps its parameters together by putting the return type above the name.
         s.BinPackParameters = false;
       },
       "struct keeper_helpers {\n"
       "    template <typename item, typename base>\n"
       "    static std::shared_ptr<item> narrowed_keeper(const "
       "std::shared_ptr<base> &original_keeper,\n"
       "                                                 ... /*fallback*/) {\n"
       "        return nullptr;\n"
       "    }\n"
       "    template <typename item>\n"
       "    static bool\n"
       "    adopt_external_keeper(handle source, const item *value, "
       "std::shared_ptr<const item> *out) {\n"
       "        return false;\n"
       "    }\n"
       "};\n",
       nullptr},
      {"a template argument that starts with '::'", "Google", nullptr,
       "std::optional<::gear::Cog> spare_cog_;\n"
       "std::map<::gear::Id, int> teeth;\n",
       nullptr},
      {"after '=' rather than inside the call, at as many lines", "Google",
       nullptr,
       "void f() {\n"
       "  double smoothed_latency_ms = std::clamp(observed_latency, floor_ms + jitter, ceiling_ms);\n"
       "}\n",
       "void f() {\n"
       "  double smoothed_latency_ms =\n"
       "      std::clamp(observed_latency, floor_ms + jitter, ceiling_ms);\n"
       "}\n"},
      {"a lambda stays with its '=', its parameters broken", "Google",
       nullptr,
       "void f() {\n"
       "  auto merge_flags = [](const Flags& old_flags, const Flags& new_flags, Flags* merged) {\n"
       "    merged->Set(old_flags.bits() | new_flags.bits());\n"
       "  };\n"
       "}\n",
       "void f() {\n"
       "  auto merge_flags = [](const Flags& old_flags, const Flags& new_flags,\n"
       "                        Flags* merged) {\n"
       "    merged->Set(old_flags.bits() | new_flags.bits());\n"
       "  };\n"
       "}\n"},
      {"unless its head cannot fit there, and never split from its name",
       "Google", nullptr,
       "void f() {\n"
       "  Scheduler::ScheduleCallback schedule_it =\n"
       "      [&](Scheduler::TaskGroupContinuation task) {\n"
       "        return Run(task);\n"
       "      };\n"
       "}\n",
       nullptr},
      {"'= delete;' stays with the declaration's head", "Google", nullptr,
       "class Stream {\n"
       "  explicit Stream(std::shared_ptr<Context> context, int flags, "
       "Release release) = delete;\n"
       "  virtual void Consume(std::shared_ptr<Context> context, int value, "
       "int more) = 0;\n"
       "};\n",
       "class Stream {\n"
       "  explicit Stream(std::shared_ptr<Context> context, int flags,\n"
       "                  Release release) = delete;\n"
       "  virtual void Consume(std::shared_ptr<Context> context, int value,\n"
       "                       int more) = 0;\n"
       "};\n"},
      {"but with one parameter, whose break would come after '(', the "
       "specifier takes the next line",
       "Google", nullptr,
       "class ChannelListenerOfTheRouter {\n"
       "  ChannelListenerOfTheRouter& operator=(const ChannelListenerForTestingUse&) =\n"
       "      delete;\n"
       "};\n",
       nullptr},
      {"but a braced list stays with its '='", "Chromium", nullptr,
       "void f() {\n"
       "  const Rect visible_area = {viewport.origin(), viewport.size() - margins,\n"
       "                             kClipToParent};\n"
       "}\n",
       nullptr},
  });
}

// A list of initialisers can stay on the signature's line, stand whole on the colon's line, be
// packed, or take one line each. The rows differ in what decides: the width, a comment line among
// the initialisers, a base whose arguments break, or the Never setting. When the list is split,
// the later initialisers line up under the first one, two columns right of the colon.
TEST(FormatterFidelityTest, ConstructorInitialisersOnOneLineOrOnePerLine) {
  // The second line is 85 columns wide, so the list cannot stay whole. Google then gives each
  // initialiser a line. VOLN fills the line with the first two, which end at 49, and moves 'sum_'
  // down because it would end at 82.
  const char* three =
      "A::A(int first_value, int second_value)\n"
      "    : first_(first_value), second_(second_value), sum_(first_value + "
      "second_value) {}\n";
  // In the row with 'ceiling_' the comment line forces a break in the middle of the list. Google
  // lets the list be whole or one per line, so 'limits_' must leave the first line too, even
  // though it fits there. The base row shows that arguments inside one initialiser are a separate
  // matter: they stay packed while the initialisers go one per line.
  runTable({
      {"Google: one per line when they do not fit on one", "Google", nullptr,
       three,
       "A::A(int first_value, int second_value)\n"
       "    : first_(first_value),\n"
       "      second_(second_value),\n"
       "      sum_(first_value + second_value) {}\n"},
      {"VOLN packs them", "VOLN", nullptr, three,
       "A::A(int first_value, int second_value)\n"
       "    : first_(first_value), second_(second_value),\n"
       "      sum_(first_value + second_value) {}\n"},
      {"a comment line among them puts them one per line", "Google",
       nullptr,
       "class Probe {\n"
       "  Probe(const char* path, int depth, const Limits& limits)\n"
       "      : ProbeBase(path, depth), limits_(limits),\n"
       "        // Unbounded until the first reading.\n"
       "        ceiling_(Unbounded()) {}\n"
       "};\n",
       "class Probe {\n"
       "  Probe(const char* path, int depth, const Limits& limits)\n"
       "      : ProbeBase(path, depth),\n"
       "        limits_(limits),\n"
       "        // Unbounded until the first reading.\n"
       "        ceiling_(Unbounded()) {}\n"
       "};\n"},
      {"all on the colon's line when they fit", "Google", nullptr,
       "A::A(int aaaaaaaaaaaaaaaa, int bbbbbbbbbbbbbbbbbbbbbbbb)\n"
       "    : a_(aaaaaaaaaaaaaaaa), b_(bbbbbbbbbbbbbbbbbbbbbbbb) {}\n"
       "A::A(int a) : a_(a), b_(a) {}\n",
       nullptr},
      {"a base broken inside, the rest one per line", "Google", nullptr,
       "Assembly::Assembly(Engine* engine, uint32_t latch_wait_limit)\n"
       "    : Assembly(AssemblyKind::kPathFinder, engine, latch_wait_limit,\n"
       "               assembly_checking_layer_active),\n"
       "      leaves_(leaves) {}\n",
       nullptr},
      {"Never: always one per line", "Google",
       [](S& s) {
         // The constructor in this row is 29 columns wide and would stay on one line by width
         // alone. That it is split can therefore only come from this setting.
         s.PackConstructorInitializers =
             S::PackConstructorInitializersStyle::Never;
       },
       "A::A(int a) : a_(a), b_(a) {}\n",
       "A::A(int a)\n    : a_(a),\n      b_(a) {}\n"},
  });
}

// A trailing comment must not influence how the code before it is broken, but it has its own
// alignment. The rows cover a comment that passes the limit, block comments used as trailing ones,
// comments that go on over several lines, and WebKit, where each comment follows its code after
// one space instead of sharing a column with its neighbours.
TEST(FormatterFidelityTest, TrailingCommentsDoNotBreakTheCode) {
  // In the row with Buffer a comment on a line of its own counts as a continuation when it was
  // written right of where its line's code would start, and as a separate comment when it was
  // written at that place. So '// and more', written two columns too far right, is pulled under
  // the comment it continues, while '// not a continuation' stays at the member's indent. The same
  // holds after 'int first,', where the declaration itself goes on below the comment.
  runTable({
      {"a braced initialiser before a long trailing comment", "Google",
       nullptr,
       "void f() {\n"
       "  int counts_of_the_things[kNumberOfThings] = {0};  // all start at "
       "zero, as the rest\n"
       "}\n",
       nullptr},
      {"block comments that end their lines line up as trailing comments",
       "VOLN", nullptr,
       "enum side : int {\n"
       "  side_left,  /* on the left */\n"
       "  side_right, /* on the right */\n"
       "  side_none   /* on neither */\n"
       "};\n"
       "void f() { g(a, /* first */ b); }\n",
       nullptr},
      {"WebKit does not line trailing comments up", "WebKit", nullptr,
       "enum Speed {\n"
       "    Fast, // skips the checks\n"
       "    Careful, // checks every step\n"
       "};\n"
       "int f(int a, // the first\n"
       "    int bb); // the second\n",
       nullptr},
      {"a comment written right of its line's start continues the trailing "
       "comment before it",
       "Google", nullptr,
       "struct Buffer {\n"
       "  float  rate; // samples per second, as the\n"
       "               // engine reports it\n"
       "                 // and more\n"
       "  // not a continuation\n"
       "  int first, // the first\n"
       "     // of two\n"
       "      second;\n"
       "};\n",
       "struct Buffer {\n"
       "  float rate;  // samples per second, as the\n"
       "               // engine reports it\n"
       "               // and more\n"
       "  // not a continuation\n"
       "  int first,  // the first\n"
       "              // of two\n"
       "      second;\n"
       "};\n"},
      {"... also where trailing comments are not lined up", "WebKit",
       nullptr,
       "enum Mode {\n"
       "    Fast, ///< skips the checks, which is\n"
       "          ///< safe for trusted input\n"
       "    Careful ///< checks every step\n"
       "            ///< of the way\n"
       "};\n",
       nullptr},
  });
}

// Braces, '&&', '(' and ':' mean different things depending on what surrounds them: a body, an
// initialiser, a block passed to a macro, a ref-qualifier, a base list. A wrong reading here
// changes the structure of the lines, not only their spacing. For that reason the rows place
// look-alikes close together, such as 'Item{}' in a conditional, 'Claim() && {' before a body, and
// an array member initialised with braces.
TEST(FormatterFidelityTest, StructureKeptAroundTemplatesArraysAndLambdas) {
  // A block passed to a macro stays on one line only with a single simple statement. '{ Check(2);
  // }' stays, '{ ::reset(item); ++count; }' is split for its two statements, and '{ if (item) {
  // ++count; } }' for the block inside it. Where the split block is the last argument it hangs off
  // the call's line. Where another argument follows, as in EXPECT_DEATH, the call breaks after '('
  // and the block and the text each start a line at the same column.
  runTable({
      {"a block of statements passed to a macro keeps its lines, on one "
       "line only with one statement",
       "Google",
       nullptr,
       "TEST(Queue, Drains) {\n"
       "  EXPECT_DEATH({ Queue q; q.Drain(); q.Drain(); }, \"drained twice\");\n"
       "  EXPECT_NONFATAL_FAILURE({\n"
       "    int depth = 1;\n"
       "    ExpectEmpty(depth);\n"
       "  }, \"not empty\");\n"
       "  EXPECT_FATAL_FAILURE({ Check(2); }, \"\");\n"
       "  CHECK_EVERY(items, { ::reset(item); ++count; });\n"
       "  CHECK_EVERY(items, { if (item) { ++count; } });\n"
       "}\n",
       "TEST(Queue, Drains) {\n"
       "  EXPECT_DEATH(\n"
       "      {\n"
       "        Queue q;\n"
       "        q.Drain();\n"
       "        q.Drain();\n"
       "      },\n"
       "      \"drained twice\");\n"
       "  EXPECT_NONFATAL_FAILURE(\n"
       "      {\n"
       "        int depth = 1;\n"
       "        ExpectEmpty(depth);\n"
       "      },\n"
       "      \"not empty\");\n"
       "  EXPECT_FATAL_FAILURE({ Check(2); }, \"\");\n"
       "  CHECK_EVERY(items, {\n"
       "    ::reset(item);\n"
       "    ++count;\n"
       "  });\n"
       "  CHECK_EVERY(items, {\n"
       "    if (item) {\n"
       "      ++count;\n"
       "    }\n"
       "  });\n"
       "}\n"},
      {"bases broken after a comma line up under the first", "Google",
       nullptr,
       "class Node : public ListHook<LinkMode<kAutoUnlink>>,\n"
       "             public SetHook<LinkMode<kAutoUnlink>, Tag<kById>> {\n"
       "  int id;\n"
       "};\n",
       nullptr},
      {"a base broken inside continues a step right of where it starts",
       "Google", nullptr,
       "template <typename R, typename F, typename... Args>\n"
       "struct is_callable_as_impl<void_t<call_result_t<F, Args...>>, R, F, Args...>\n"
       "    : std::conditional<\n"
       "          std::is_void<R>::value,  //\n"
       "          std::true_type,          //\n"
       "          is_convertible_result<call_result_t<F, Args...>, R>>::type {};\n",
       nullptr},
      {"bases after a ':' that starts a line go one per line", "Google",
       nullptr,
       "template <class Inner>\n"
       "class STORE_EXPORTED_FROM_THE_LIBRARY Audited\n"
       "    : private detail::AuditedBase<Inner>,\n"
       "      public Inner {\n"
       " public:\n"
       "  int depth;\n"
       "};\n"
       "class Pair : public First, public Second {};\n",
       nullptr},
      {"a class after a template header with defaults", "Google", nullptr,
       "template <typename T, typename SFINAE = void>\n"
       "struct is_castable : std::false_type {};\n"
       "template <typename T, typename std::enable_if<X<T>::value>::type* = "
       "nullptr>\n"
       "class A {\n"
       " public:\n"
       "  A() {}\n"
       "  int f() const { return 1; }\n"
       "};\n",
       nullptr},
      {"an array initialised with braces", "VOLN", nullptr,
       "struct Frame {\n"
       "  int samples[kChannels * 2]{0};\n"
       "  char name[8]{'?'};\n"
       "};\n",
       nullptr},
      {"a body of several statements is a block, though short", "Google",
       nullptr,
       "class Counter {\n"
       " public:\n"
       "  void Reset() { count_ = 0; total_ = 0; }\n"
       "  int count() const { return count_; }\n"
       "};\n",
       "class Counter {\n"
       " public:\n"
       "  void Reset() {\n"
       "    count_ = 0;\n"
       "    total_ = 0;\n"
       "  }\n"
       "  int count() const { return count_; }\n"
       "};\n"},
      {"braces after a type in a conditional initialise it", "Google",
       nullptr,
       "Item Cursor::current() const {\n"
       "  return items_.empty(index_) ? Item{} : items_.at(index_);\n"
       "}\n"
       "Item Cursor::next() const {\n"
       "  return items_.has(index_ + 1) ? items_.at(index_ + 1) : Item{0, 0};\n"
       "}\n",
       nullptr},
      {"member functions qualified by '&&' keep their bodies", "Google",
       nullptr,
       "class Ticket {\n"
       " public:\n"
       "  Seat Claim() && { return std::move(seat_); }\n"
       "  const Seat& Peek() const& { return seat_; }\n"
       "  operator Stub<Seat>() && {  // implicit on purpose\n"
       "    return Stub<Seat>(std::move(seat_));\n"
       "  }\n"
       "  bool Done() const&& { return true; }\n"
       "\n"
       " private:\n"
       "  Seat seat_;\n"
       "};\n",
       nullptr},
      {"a lambda with a trailing return type as an argument", "VOLN", nullptr,
       "void f() {\n"
       "  registry.add(\"pair\", [](std::string key, long n) -> std::optional<Pair> {\n"
       "    return Pair{std::move(key), n};\n"
       "  });\n"
       "}\n",
       nullptr},
  });
}

// A table too long for the line breaker to weigh every layout still packs
// its rows as tightly as a short one: each line filled up to the column
// limit, broken only between rows, never inside one.
TEST(FormatterFidelityTest, ALongTableIsPackedBetweenItsRows) {
  // 44 columns wide. Together with the space that Mozilla writes after '{', a row aligned behind
  // it would start at column 45.
  const std::string head = "constexpr unsigned char kPalette[400][3] = {";
  // Each element is a whole row with the comma or closing brace that follows it. The packing below
  // moves these strings around undivided, so the expected text cannot contain a break inside a
  // row.
  std::vector<std::string> rows;
  // The input puts each row on a line of its own, 401 lines in all. Neither expected text looks
  // like that, so the formatter has to join lines and cannot pass by keeping what was written.
  std::string written = head;
  // The count is repeated in the array's bound in the head and in the test for the last row, so
  // the three have to change together.
  for (int k = 0; k < 400; ++k) {
    // The remainders give the numbers different widths, so the lines end at different columns and
    // hold different numbers of rows. Row 1 is '{ 7, 13, 1 },' with 13 characters and row 2 is '{
    // 14, 26, 2 },' with 14. The last one, for k = 399, is '{ 233, 67, 9 } };', which closes the
    // table on its own line instead of ending in a comma.
    rows.push_back("{ " + std::to_string(k * 7 % 256) + ", " +
                   std::to_string(k * 13 % 256) + ", " +
                   std::to_string(k % 10) + " }" + (k == 399 ? " };" : ","));
    // The newline comes before the row, so the head ends its line right after '{'.
    written += "\n" + rows.back();
  }
  // The last row has no newline yet, and both expected texts end in one.
  written += "\n";
  // Rows added to `line` while they fit in 100 columns, then on a new line
  // at the continuation indent.
  auto pack = [&rows](std::string line) {
    // Finished lines gather here, while 'line' is the one being filled. Starting from the head,
    // the first three rows bring it to 57, 71 and 86 columns. The fourth would make 101, so the
    // line is closed at 86 and the fourth row opens the next.
    std::string out;
    // The rows are captured by reference and only read, so the function can be called once for
    // each expected text.
    for (const std::string& row : rows) {
      // The 1 stands for the space before the row, and a line of exactly 100 columns is allowed.
      // An empty line gets two spaces instead of one, but a single row is far shorter than the
      // limit, so the difference does not matter there.
      if (line.size() + 1 + row.size() <= 100) {
        // 'line' is empty only at the start of a call with an empty string, when the first row
        // needs the indent in place of a separating space.
        line += (line.empty() ? "  " : " ") + row;
      } else {
        // The line is closed without the row that did not fit, and without a trailing space, since
        // the separator is added only together with a row.
        out += line + "\n";
        // No width check is needed: indent and row together are well below 100 columns.
        line = "  " + row;
      }
    }
    // The loop closes a line only when another row follows, so the last line still has to be added
    // here.
    return out + line + "\n";
  };
  // Aligned after the '{', the rows would have 45 columns fewer: the table
  // starts the next line.
  std::string unaligned = pack(head);
  // The head stands alone and the packing starts on an empty line. From column 2 a line has 98
  // columns for rows, against 55 from column 45, so moving down costs one line and saves many.
  std::string aligned = head + "\n" + pack("");
  // Changes nothing but the limit, so the aligned row keeps Mozilla's own choice for
  // AlignAfterOpenBracket. The limit must equal the 100 used in the packing above.
  auto limit = [](S& s) { s.ColumnLimit = 100; };
  // Both rows format the same text and differ in one setting. The c_str() pointers stay valid
  // because the strings are locals of the test that are not changed after this point.
  runTable({
      {"a table of 400 rows, unaligned", "Mozilla",
       [](S& s) {
         // Set again here, since this row has its own function and does not use the shared one.
         s.ColumnLimit = 100;
         // Without alignment the continuation lines start at column 2 even if rows follow '{' on
         // the head's line. Staying there then costs nothing, so the first three rows share the
         // line with the head.
         s.AlignAfterOpenBracket = false;
       },
       written.c_str(), unaligned.c_str()},
      {"a table of 400 rows, aligned", "Mozilla", limit, written.c_str(),
       aligned.c_str()},
  });
}

// Checks that '<' and '>' are matched as brackets where arithmetic, '&&' or '!' stand between
// them, and where a long template header breaks. One row sets a plain 'low < high && high > mid'
// beside 'Bundle<Parts&&...>': the first must stay two comparisons, with spaces around each
// operator, while the second keeps '&&' against the type.
TEST(FormatterFidelityTest, TemplateArgumentsWithOperators) {
  // The header of KeyHolder's conversion operator breaks after 'template <' and then again at each
  // nested '<' that still does not fit, each time a step of 4 further right, instead of splitting
  // a name after '::'. The header of Put, in the same class, is short and stays whole, so the rule
  // must not apply to headers that fit.
  runTable({
      {"a template header breaks after its '<' before it breaks inside a "
       "qualified name",
       "Google", nullptr,
       "class KeyHolder {\n"
       " public:\n"
       "  template <\n"
       "      typename K, typename... Rest,\n"
       "      typename std::enable_if<\n"
       "          std::is_convertible<const KeyHolderBase&, Holder<K(Rest...)>>::value,\n"
       "          int>::type = 0>\n"
       "  operator Holder<K(Rest...)>() const {\n"
       "    return holder_;\n"
       "  }\n"
       "  template <typename K, typename V>\n"
       "  void Put(K key, V value);\n"
       "};\n",
       nullptr},
      {"forwarding references expanded as template arguments", "Google",
       nullptr,
       "void Keep(Parts&&... parts) {\n"
       "  detail::Bundle<Parts&&...> bundle(BundleTag{}, Take(parts)...);\n"
       "  detail::Bundle<Parts&&..., int> more(bundle);\n"
       "  bool ordered = low < high && high > mid;\n"
       "}\n",
       nullptr},
      {"a specialisation's condition and a defaulted parameter", "VOLN",
       [](S& s) { s.ColumnLimit = 100; },
       "template <typename Key, typename Value>\n"
       "struct is_storable<Key, Value,\n"
       "                   require_t<std::is_trivial<Key>::value && !std::is_array<Value>::value>>\n"
       "    : std::true_type {};\n"
       "template <typename Key, typename Value, require_t<is_storable<Key, Value>::value, int> = 0>\n"
       "Value *slot_for(Key key, Value *table) {\n"
       "  return table + hash_of(key) % kSlots;\n"
       "}\n",
       nullptr},
      {"a break inside nested template arguments is dearer the deeper they "
       "lie: the specialisation breaks after its '<' instead",
       "VOLN",
       [](S& s) {
         // The arguments stand at column 4 once the break comes after 'fits_in_slot<'.
         s.IndentWidth = 4;
         // From column 4 the long condition ends at 96 and stays whole. Lined up behind 'struct
         // fits_in_slot<' it would start at column 20 and end at 112, which would force a break
         // inside the nested arguments. Breaking after the outer '<' avoids that.
         s.ColumnLimit = 99;
         // Set together with the switch for arguments, so that no list in this row is packed,
         // whether it is read as parameters or as arguments.
         s.BinPackParameters = false;
         // After the break Key and Value each take a line although both would fit on one.
         s.BinPackArguments = false;
         // Would let a line start with '&&' inside the condition. The expected text has no such
         // line, which shows that the outer break is cheaper than this one.
         s.BreakBeforeBinaryOperators = S::BinaryOperatorBreakingStyle::All;
       },
       "template <typename Key, typename Value>\n"
       "struct fits_in_slot<\n"
       "    Key,\n"
       "    Value,\n"
       "    traits::require_t<std::is_trivially_copyable<Key>::value && !std::is_pointer<Value>::value>>\n"
       "    : std::true_type {};\n",
       nullptr},
      {"arithmetic in template arguments", "VOLN", nullptr,
       "template <unsigned N, unsigned... Ds>\n"
       "struct digits : digits<N / 10, N % 10, Ds...> {};\n"
       "template <unsigned N>\n"
       "auto constexpr last() -> decltype(digits<N / 2, N % 2>::value) {\n"
       "  return digits<N / 2, N % 2>::value;\n"
       "}\n",
       nullptr},
      {"template parameters one per line when not bin-packed", "VOLN",
       [](S& s) { s.BinPackParameters = false; },
       "template <typename As, typename Orig, typename Condition, "
       "typename Another = void>\n"
       "struct S;\n",
       "template <typename As,\n"
       "          typename Orig,\n"
       "          typename Condition,\n"
       "          typename Another = void>\n"
       "struct S;\n"},
  });
}

// A chain is a run of member calls, and once it breaks before one link it breaks before the others
// as well. A lone member call is no chain and rather breaks inside its own arguments. Further rows
// cover what counts as a link, where the links are indented from (the statement, or the operand
// after '='), and how lambdas, comments and blank lines between the links are kept.
TEST(FormatterFidelityTest, CallChainsBreakBeforeEveryLinkOrNone) {
  // The row with Menu::Builder shows both sides of the rule at a limit of 99. The Editor chain
  // needs a break and puts 'item', 'separator' and 'item' on a line each, even the short
  // '.separator()'. The Viewer statement is 92 columns wide and stays whole. In the Query row a
  // blank line between groups of links stays, but two in a row become one.
  runTable({
      {"a lone member call breaks inside its packed arguments first; two "
       "calls make a chain",
       "Google", nullptr,
       "void Check(int slot) {\n"
       "  for (size_t k = 0; k != checkers_.size(); ++k) {\n"
       "    for (size_t slot = 0; slot != checkers_.size(); ++slot) {\n"
       "      found_one.push_back(\n"
       "          checkers_[slot].CheckAndExplain(*item_first_of_all, &unset));\n"
       "    }\n"
       "  }\n"
       "  auto value = registry_of_checkers.Lookup(slot_name_of_the_value_in_table)\n"
       "                   .Normalize(first_value_of_the_checker, second_value);\n"
       "}\n",
       nullptr},
      {"a member after a subscript continues a step right, as a link",
       "Chromium", nullptr,
       "void f() {\n"
       "  if (ready) {\n"
       "    const auto& chosen_rule_of_it =\n"
       "        registry_->GetRulesForEveryCategory()[selected_category]\n"
       "            ->AsFallbackRule();\n"
       "  }\n"
       "}\n",
       nullptr},
      {"a builder chain, one call per line", "VOLN",
       [](S& s) { s.IndentWidth = 4; s.ColumnLimit = 99; },
       "void f() {\n"
       "    Menu::Builder<Editor, std::shared_ptr<Editor>>(bar, \"Edit\")\n"
       "        .item(\"Undo\", &Editor::undo)\n"
       "        .separator()\n"
       "        .item(\"Select everything\", &Editor::select_all);\n"
       "    Menu::Builder<Viewer>(menu_bar, \"View\").item(\"Zoom in closer\", &Viewer::zoom_in_closer);\n"
       "}\n",
       nullptr},
      {"a chain broken before a link breaks before those after a lambda body",
       "VOLN", nullptr,
       "void f() {\n"
       "  registry<widget>(m, \"widget\")\n"
       "      .field(\"size\", &widget::size)\n"
       "      .method(make([](int i) {\n"
       "        auto w = std::make_unique<widget>(i);\n"
       "        return w;\n"
       "      }))\n"
       "      .method(make([](int i, int j) {\n"
       "        return widget(j, i); // Swapped on purpose.\n"
       "      }))\n"
       "      .done();\n"
       "}\n",
       nullptr},
      {"arguments one per line: the chain breaks before its call instead",
       "VOLN",
       [](S& s) {
         // Without packing, a break inside the call would put its two arguments on separate lines
         // or move both down. The row expects the break before '.method' instead, which leaves the
         // arguments together.
         s.BinPackArguments = false;
         // Puts the statements at column 4 and the link that moves down at column 8.
         s.IndentWidth = 4;
         // On one line the Widget statement would take 116 columns and must break. The Gadget
         // statement has the same shape but takes 91, so it stays.
         s.ColumnLimit = 99;
       },
       "void f() {\n"
       "    registry<Widget, std::shared_ptr<Widget>>(module, \"Widget\")\n"
       "        .method(\"get_the_history\", &Widget::get_the_history);\n"
       "    registry<Gadget>(module, \"Gadget\").method(\"get_the_history\", "
       "&Gadget::get_the_history);\n"
       "}\n",
       nullptr},
      {"a link after a call broken inside starts a line", "VOLN",
       [](S& s) { s.BinPackArguments = false; },
       "void f() {\n"
       "  make_enum<kind>(\n"
       "      registry(), \"a_name_long_enough_to_break_the_call\", \"enum.BitFlag\")\n"
       "      .value(\"x\", kind::x);\n"
       "}\n",
       nullptr},
      {"a chain after 'return' continues from the statement", "VOLN", nullptr,
       "int f() {\n"
       "  return registry::lookup(\"some_module_name\")\n"
       "      .attribute(\"some_attribute\")(wrap<object>(handle_of_it))\n"
       "      .release();\n"
       "}\n",
       nullptr},
      {"blank lines between a chain's groups of links stay", "VOLN", nullptr,
       "void f() {\n"
       "  Query(db, \"orders\")\n"
       "      .where(\"paid\")\n"
       "\n"
       "      .order_by(\"created_at_descending\", &Order::created_at)\n"
       "\n"
       "\n"
       "      // Not yet supported.\n"
       "      .limit(\"first_page\", &Order::page_size);\n"
       "}\n",
       "void f() {\n"
       "  Query(db, \"orders\")\n"
       "      .where(\"paid\")\n"
       "\n"
       "      .order_by(\"created_at_descending\", &Order::created_at)\n"
       "\n"
       "      // Not yet supported.\n"
       "      .limit(\"first_page\", &Order::page_size);\n"
       "}\n"},
      {"a lambda on a line led by its assignment, indented from the operand",
       "VOLN", [](S& s) { s.BreakBeforeBinaryOperators =
                              S::BinaryOperatorBreakingStyle::All; },
       "void f() {\n"
       "  registry.module(\"main_module\").attribute(\"on_destroy_callback\")\n"
       "      = make_callback(&flag, [](void *flag) {\n"
       "          *static_cast<bool *>(flag) = true;\n"
       "        });\n"
       "}\n",
       nullptr},
      {"a chain under the expression it continues", "Google", nullptr,
       "void f() {\n"
       "  Status s = session_->OpenChannel(kPrimaryChannelIdentifier)\n"
       "                 ->Subscribe(topic.name(), topic->QualityOfService());\n"
       "}\n",
       nullptr},
      {"a return type on its own line costs more in Google", "Google", nullptr,
       "static std::unordered_map<std::string, std::vector<int>> SplitRanges(\n"
       "    std::string_view text);\n",
       nullptr},
      {"than in VOLN", "VOLN", nullptr,
       "static std::unordered_map<std::string, std::vector<int>>\n"
       "SplitTheRanges(std::string_view text);\n",
       nullptr},
  });
}

// Covers lists whose continuation lines start at the plain indent instead of under the first
// element, and default arguments in parameter lists. Without alignment a list may start right
// after '(' and go on below, or move whole onto the next line. The second is expected when it is
// enough to put all elements on one line, the first when more lines are needed anyway.
TEST(FormatterFidelityTest, UnalignedListsAndDefaultArguments) {
  // As f3d writes it, return types on the name's line.
  auto unaligned = [](S& s) {
    // Mozilla otherwise puts the return type on a line of its own, which would move the '(' and
    // change where each of these lists breaks.
    s.AlwaysBreakAfterReturnType = S::ReturnTypeBreakingStyle::None;
    // Cleared along with the setting above because the rows contain both declarations and a
    // function with a body.
    s.AlwaysBreakAfterDefinitionReturnType =
        S::DefinitionReturnTypeBreakingStyle::None;
    // The setting these rows are about: continuation lines start two columns right of the
    // statement, wherever the '(' was.
    s.AlignAfterOpenBracket = false;
    // Mozilla does not pack by default. Without this the parameters would go one per line and
    // there would be no first line to fill.
    s.BinPackParameters = true;
    // The same for calls; the row with computeTheResultingValue depends on it.
    s.BinPackArguments = true;
    // The widths in the rows are chosen for this limit. The parameters of scheduleTheNextBackup,
    // moved down whole, end at column 92.
    s.ColumnLimit = 100;
  };
  // In the row with addRetryRule the parameter and its '=' end at column 95, and 'nullptr)' would
  // reach 104. The value goes to the next line at column 4, two right of its parameter, so it is
  // not mistaken for a parameter of its own. In the canvas row, with Google's alignment, the
  // parameter moves down whole instead, because that is enough to keep 'format' and its default
  // together.
  runTable({
      {"an unaligned list packed after its first element", "Mozilla", unaligned,
       "Channel& openChannel(const endpoint_address_t& peer, std::vector<std::uint8_t> greeting,\n"
       "  std::chrono::milliseconds timeout = kDefaultTimeout, retry_policy_t retryPolicy = nullptr,\n"
       "  Priority level = Priority::NORMAL, bool encrypted = false) final;\n",
       nullptr},
      {"unaligned parameters that fit on the next line go there whole",
       "Mozilla", unaligned,
       "void scheduleTheNextBackup(int delayInWholeSecondsFromNow = 30, bool includeHiddenFiles = true,\n"
       "  bool verify = false);\n",
       "void scheduleTheNextBackup(\n"
       "  int delayInWholeSecondsFromNow = 30, bool includeHiddenFiles = true, bool verify = false);\n"},
      {"so do unaligned arguments", "Mozilla", unaligned,
       "void f()\n"
       "{\n"
       "  int value = computeTheResultingValue(theFirstArgumentOfTheCall, "
       "theSecondArgumentOfIt,\n"
       "    theThirdOne);\n"
       "}\n",
       "void f()\n"
       "{\n"
       "  int value = computeTheResultingValue(\n"
       "    theFirstArgumentOfTheCall, theSecondArgumentOfIt, theThirdOne);\n"
       "}\n"},
      {"a list that needs more lines anyway starts after its '('", "Mozilla",
       unaligned,
       "Workflow& addStage(const std::string& label,\n"
       "  std::function<bool(const std::map<std::string, int>&)> predicate,\n"
       "  std::optional<stage_hint_t> hint = std::nullopt, int weight = 1) override;\n",
       nullptr},
      {"a default argument broken at its '=' continues right of its "
       "parameter",
       "Mozilla", unaligned,
       "Workflow& addRetryRule(const std::string& reason,\n"
       "  std::optional<retry_window_t> window = std::nullopt,\n"
       "  std::function<std::optional<std::chrono::seconds>(const std::vector<Fault>&)> backoffPolicy =\n"
       "    nullptr) final;\n",
       nullptr},
      {"a default argument is not broken at its '='", "Google", nullptr,
       "void f() {\n"
       "  canvas(std::size_t columns, std::size_t rows, std::size_t layer_count,\n"
       "         PixelFormat format = PixelFormat::RGBA8);\n"
       "}\n",
       nullptr},
      {"an export macro before a declaration", "Mozilla",
       [](S& s) {
         // Keeps the function's name beside its type, so that the row is about the macro alone:
         // GEARS_EXPORT stands before the real return type, and the three words have to stay on
         // one line.
         s.AlwaysBreakAfterReturnType = S::ReturnTypeBreakingStyle::None;
       },
       "GEARS_EXPORT double ParseRatio(std::string_view text, double fallback);\n",
       nullptr},
  });
}

// Empty braces with a ';' after them read as initialising braces: they stay
// on their line where a function's body would be wrapped and split.
TEST(FormatterFidelityTest, AnEmptyBodyBeforeASemicolonStaysOnItsLine) {
  // Makes a function's body as tall as possible. Read as a body, even '{}' would take two lines
  // after the signature, so a one-line result shows that the braces were read the other way.
  auto split = [](S& s) {
    // Braces of classes and functions stand on lines of their own, which is why the class heads in
    // these rows are written that way.
    s.BreakBeforeBraces = S::BraceBreakingStyle::Allman;
    // With short functions allowed, '{}' could stay on its line as a body, and the rows could not
    // tell the two readings apart.
    s.AllowShortFunctionsOnASingleLine = S::ShortFunctionStyle::None;
  };
  // The ';' alone is not enough, as the braces must be empty too. In the last row 'A() : b(1) {}'
  // has no ';' and is opened up, with its initialiser on a line of its own. 'int f() { return 1;
  // };' has the ';' but also a statement, so it is opened up as well and the ';' stays behind the
  // closing brace. In the second row the empty braces, written over two lines, are pulled back up
  // to the signature.
  runTable({
      {"after constructor initialisers", "Mozilla", split,
       "class parse_failure : public failure\n"
       "{\n"
       "  explicit parse_failure(int line, int column = 0)\n"
       "    : failure(line * kColumns + column) {};\n"
       "  parse_failure() {};\n"
       "};\n",
       nullptr},
      {"written on lines of their own", "Mozilla", split,
       "struct A\n"
       "{\n"
       "  A()\n"
       "  {\n"
       "  };\n"
       "};\n",
       "struct A\n"
       "{\n"
       "  A() {};\n"
       "};\n"},
      {"without the ';', or with a statement, a body", "Mozilla", split,
       "struct A\n"
       "{\n"
       "  A() : b(1) {}\n"
       "  int f() { return 1; };\n"
       "};\n",
       "struct A\n"
       "{\n"
       "  A()\n"
       "    : b(1)\n"
       "  {\n"
       "  }\n"
       "  int f()\n"
       "  {\n"
       "    return 1;\n"
       "  };\n"
       "};\n"},
  });
}

// Include sorting depends on the name of the file being formatted, so this test calls the
// formatter itself instead of using runTable. The header that matches the file goes to the top of
// the first block of includes. In a block after a blank line it gets no such treatment and is
// sorted by name.
TEST(FormatterFidelityTest, TheMainHeaderLeadsOnlyTheFirstIncludeBlock) {
  // A smaller row than Case: the preset is the same for both texts and nothing is adjusted. A null
  // Expected again means that the input must come back unchanged.
  struct IncludeCase {
    const char* Name;
    const char* Input;
    const char* Expected;
  };
  // In the first row sorting by name would leave 'b/other.h' on top, so only the rule for the main
  // header can give the expected order. In the second, 'basis' sorts before 'ledger'. If the rule
  // also applied to the second block, the two would change places.
  const IncludeCase cases[] = {
      {"in the first block it goes first",
       "#include \"b/other.h\"\n#include \"ledger/scrambler.h\"\n",
       "#include \"ledger/scrambler.h\"\n#include \"b/other.h\"\n"},
      {"in a later block it sorts with the others",
       "#include <map>\n\n#include \"basis/sealed_text.h\"\n"
       "#include \"ledger/scrambler.h\"\n",
       nullptr},
  };
  // One style serves both texts, since no row changes it.
  FormatStyle style;
  // Here the assertion leaves the test itself, so nothing is compared if the preset cannot be
  // loaded.
  ASSERT_TRUE(getPredefinedStyle("Google", &style));
  for (const IncludeCase& c : cases) {
    std::string_view input = c.Input;
    // 'src/ledger/scrambler.cc' matches 'ledger/scrambler.h' in its last directory and its name up
    // to the extension. With the name that runTable passes, neither header would be the main one.
    // There is a single pass here; a second one is not checked.
    std::string out = reformatChangedLines(input, {wholeFile(input)}, style,
                                           "src/ledger/scrambler.cc");
    // The left side is a std::string, so the comparison is by content although the right side is a
    // plain pointer.
    EXPECT_EQ(out, c.Expected ? c.Expected : c.Input) << c.Name;
  }
}

// Shapes that are left over when code is edited: bodies squeezed onto one line, a second ';' after
// '= default;', and a blank line before a closing brace. The rows fix which of them are tidied and
// which stay, and the neighbours that must not be touched, such as a one-line getter or the blank
// line before a namespace's closing brace.
TEST(FormatterFidelityTest, WhatAChangeLeavesBehind) {
  // In the WebKit row it is the content of the body that decides, not its width. 'reset' takes
  // only 38 columns, but has two statements and is opened up. 'size' has a single statement, a
  // switch, which holds a block and is opened up too. 'first' has one simple statement and stays.
  // The opened bodies also get WebKit's brace on a line of its own.
  runTable({
      {"a one-line body of several statements, or holding a block, takes "
       "lines of its own",
       "WebKit", nullptr,
       "int size(int kind) { switch (kind) { case 1: return 2; default: return 0; } }\n"
       "void reset() { count = 0; total = 0; }\n"
       "int first() { return values[0]; }\n",
       "int size(int kind)\n"
       "{\n"
       "    switch (kind) {\n"
       "    case 1:\n"
       "        return 2;\n"
       "    default:\n"
       "        return 0;\n"
       "    }\n"
       "}\n"
       "void reset()\n"
       "{\n"
       "    count = 0;\n"
       "    total = 0;\n"
       "}\n"
       "int first() { return values[0]; }\n"},
      {"an empty declaration after '= default;' stays on its line", "Google",
       nullptr,
       "class A {\n"
       "  A() = default;;\n"
       "  int x;\n"
       "};\n",
       nullptr},
      {"no blank line before a block's closing brace", "Google", nullptr,
       "void f() {\n"
       "  if (x) {\n"
       "    a();\n"
       "  }\n"
       "\n"
       "}\n",
       "void f() {\n"
       "  if (x) {\n"
       "    a();\n"
       "  }\n"
       "}\n"},
      {"but before a namespace's, or a brace with a comment", "Google",
       nullptr,
       "namespace n {\n"
       "void g();\n"
       "\n"
       "}  // namespace n\n",
       nullptr},
  });
}

// Text under a condition that is plainly false is left exactly as written, while the code around
// it is formatted. For that the formatter must follow the directives closely enough to know where
// the dead part ends, and must keep its braces out of the nesting of the live code. Oddly spaced
// code is put on both sides of the directives, so each row shows what is kept and what is changed.
TEST(FormatterFidelityTest, CodeNoBuildCompilesStaysAsWritten) {
  // In the second row the text holds two 'if' lines with an opening brace but one closing brace
  // for them. Counting the one under '#if false' would leave the function a level too deep. That
  // line keeps its three spaces before '{', whereas 'g( );' becomes 'g();'. Further down '#ifdef
  // X' is nested in '#if 0', so the first '#endif' ends only the inner one. A condition such as '0
  // || defined(X)' may be true, so its code is formatted.
  runTable({
      {"under #if 0, code keeps its layout; the live code after is formatted",
       "WebKit", nullptr,
       "#if 0\n"
       "class Old\n"
       "{\n"
       "  int  x ;\n"
       "};\n"
       "#endif\n"
       "class New {\n"
       "  int  x ;\n"
       "};\n",
       "#if 0\n"
       "class Old\n"
       "{\n"
       "  int  x ;\n"
       "};\n"
       "#endif\n"
       "class New {\n"
       "    int x;\n"
       "};\n"},
      {"a dead branch's brace does not nest the live code", "Google", nullptr,
       "void f() {\n"
       "#if false\n"
       "  if (old_condition)   {\n"
       "#else\n"
       "  if (condition) {\n"
       "#endif\n"
       "    g( );\n"
       "  }\n"
       "#if 0  // kept for reference\n"
       "#ifdef X\n"
       " h( );\n"
       "#endif\n"
       "#endif\n"
       "}\n",
       "void f() {\n"
       "#if false\n"
       "  if (old_condition)   {\n"
       "#else\n"
       "  if (condition) {\n"
       "#endif\n"
       "    g();\n"
       "  }\n"
       "#if 0  // kept for reference\n"
       "#ifdef X\n"
       " h( );\n"
       "#endif\n"
       "#endif\n"
       "}\n"},
      {"a statement cut by #if goes on as written in every branch", "Google",
       nullptr,
       "void f() {\n"
       "  FILE* f =\n"
       "#if NEW_API\n"
       "      OpenFile(name, \"r\");\n"
       "#else\n"
       "      OpenFileOld(name, \"r\");\n"
       "#endif\n"
       "  use( f );\n"
       "}\n",
       "void f() {\n"
       "  FILE* f =\n"
       "#if NEW_API\n"
       "      OpenFile(name, \"r\");\n"
       "#else\n"
       "      OpenFileOld(name, \"r\");\n"
       "#endif\n"
       "  use(f);\n"
       "}\n"},
      {"a condition that only starts with 0 is live code", "Google", nullptr,
       "#if 0 || defined(X)\n"
       "int  y ;\n"
       "#endif\n",
       "#if 0 || defined(X)\n"
       "int y;\n"
       "#endif\n"},
  });
}

// Rules that belong to a preset as a whole, checked on text already in that form. They cover which
// braces Mozilla and WebKit put on their own lines, how a template header relates to its
// declaration, and that Google takes the side of '*' from the file. The last is why the rows in
// this file that write 'char *' under Google or Chromium need care: the spelling in the rest of
// the text can affect the result.
TEST(FormatterFidelityTest, PresetRulesAsTheirGuidesWriteThem) {
  // WebKit normally sets no column limit, so a template header written on its declaration's line
  // stays there, and one written above it stays above, as the last lines of that row show. With a
  // limit of 60 the width decides. The declaration of 'write' takes 68 columns and goes below its
  // header, while that of 'read' takes 44 and stays beside it.
  runTable({
      {"Mozilla wraps records, enums and functions, not namespaces",
       "Mozilla", nullptr,
       "namespace ns {\n"
       "struct S\n"
       "{\n"
       "  int x;\n"
       "};\n"
       "enum E\n"
       "{\n"
       "  kA\n"
       "};\n"
       "template<typename T>\n"
       "int\n"
       "f(T t)\n"
       "{\n"
       "  return 0;\n"
       "}\n"
       "}\n",
       nullptr},
      {"WebKit keeps '} else {' together", "WebKit", nullptr,
       "int f(int x)\n"
       "{\n"
       "    if (x) {\n"
       "        return 1;\n"
       "    } else {\n"
       "        return 2;\n"
       "    }\n"
       "}\n",
       nullptr},
      {"WebKit keeps a template header on its declaration's line", "WebKit",
       nullptr,
       "template <typename T> T* Holder<T>::instance = 0;\n"
       "template <typename T> struct Codec {\n"
       "    template <typename U> static void write(Slot* slot, const U& value)\n"
       "    {\n"
       "        slot->set(value);\n"
       "    }\n"
       "};\n"
       "template <typename T>\n"
       "void written(T t);\n",
       nullptr},
      {"unless the declaration does not fit", "WebKit",
       [](S& s) { s.ColumnLimit = 60; },
       "template <typename T> static void write(Slot* slot, const T& value);\n"
       "template <typename T> void read(Slot* slot);\n",
       "template <typename T>\n"
       "static void write(Slot* slot, const T& value);\n"
       "template <typename T> void read(Slot* slot);\n"},
      {"Google keeps the file's pointer side", "Google", nullptr,
       "int *make();\n"
       "int *p = make();\n"
       "const char *name(const char *a, int **b);\n",
       nullptr},
  });
}

// Looks at what happens next to something that does not fit on its line: whether the operators or
// links beside it must break as well. For sums and call chains they do. For a comparison after a
// call that spans lines, and for a call that is not treated as part of a chain, the neighbours
// stay where they are.
TEST(FormatterFidelityTest, AnOperandOrCallThatSpansLinesBreaksItsNeighbours) {
  // Shared by the rows that line operators up in front; the Google and Chromium rows use their
  // presets unchanged.
  auto weaver = [](S& s) {
    // Members and statements start at column 4, links of a chain at column 8.
    s.IndentWidth = 4;
    // In the row with 'symbol' the operands start at column 35. Kept on the first line, the second
    // operand would end at 110, and the third added behind the second would end at 111, so each
    // needs a line.
    s.ColumnLimit = 99;
    // Puts each '+' at the start of its line, under the first operand. It allows a break before
    // '=' too, which is not used here, as the three operands fit where they are.
    s.BreakBeforeBinaryOperators = S::BinaryOperatorBreakingStyle::All;
  };
  // In the row with renameat the call is broken after a comma, and '!= 0' still follows its
  // closing parenthesis directly: the result of the call is compared, and moving '!=' down would
  // gain nothing. In the last row the arguments move to the next line whole, and
  // 'scheduler_->Queue()->' is not split before its '->'.
  runTable({
      {"operators around an operand broken inside", "VOLN", weaver,
       "struct Unit {\n"
       "    static constexpr auto symbol = prefix_of(\"kilo\")\n"
       "                                   + ::units::detail::scaled_symbol(base_unit<Q>::symbol, 3)\n"
       "                                   + suffix_of(\"/s\");\n"
       "};\n",
       nullptr},
      {"a chain rather than a break inside its last call", "VOLN", weaver,
       "void f() {\n"
       "    Router<Session>(app, \"session\")\n"
       "        .route(Handlers::make(&open_session))\n"
       "        .route(\"close_the_current_session\", close_handler<Session>);\n"
       "}\n",
       nullptr},
      {"a comparison after an operand broken inside need not break",
       "Google", nullptr,
       "void f() {\n"
       "  if (ok && !changed &&\n"
       "      ::renameat(target.directory.get(), temporary.c_str(),\n"
       "                 target.entry.c_str()) != 0) {\n"
       "    ok = false;\n"
       "  }\n"
       "}\n",
       nullptr},
      {"but a lone link's call may break inside", "Chromium", nullptr,
       "void f() {\n"
       "  while (pending_ > 0) {\n"
       "    scheduler_->Queue()->SubmitEveryPendingBatchAndWaitForAll(\n"
       "        scheduler_->Pool(), pending_, kNoTimeout);\n"
       "  }\n"
       "}\n",
       nullptr},
  });
}

// The place of '?' and ':' depends on which of them starts a line. If both do, they stand a step
// right of the condition. If '?' kept its line, ':' goes directly under it, wherever that is. In
// both cases the two branches begin in the same column.
TEST(FormatterFidelityTest, ConditionalBranchesLineUpUnderTheCondition) {
  // In the first row the condition starts at column 19, so '?' and ':' stand at 23. In the second
  // the true branch ends at column 74 and can stay beside the condition, but the whole statement
  // would take 86, so only ':' moves, to column 15 where the '?' is. In the third the argument
  // itself starts a new line first, and '?' and ':' share column 46.
  runTable({
      {"both branches broken, a step right of the condition", "Google",
       nullptr,
       "int Rows(int item_count, int items_per_row) {\n"
       "  const int rows = (item_count % items_per_row == 0) ? "
       "(item_count / items_per_row) : (item_count / items_per_row) + 1;\n"
       "  return rows;\n"
       "}\n",
       "int Rows(int item_count, int items_per_row) {\n"
       "  const int rows = (item_count % items_per_row == 0)\n"
       "                       ? (item_count / items_per_row)\n"
       "                       : (item_count / items_per_row) + 1;\n"
       "  return rows;\n"
       "}\n"},
      {"the ':' under a '?' that kept its line", "Google", nullptr,
       "Widget Pick(const Widget& other, bool valid) {\n"
       "  return valid ? Widget(static_cast<const Widget&>(other).value + "
       "offset_) : Widget();\n"
       "}\n",
       "Widget Pick(const Widget& other, bool valid) {\n"
       "  return valid ? Widget(static_cast<const Widget&>(other).value + "
       "offset_)\n"
       "               : Widget();\n"
       "}\n"},
      {"an argument's branches under the argument", "VOLN", nullptr,
       "void f() {\n"
       "  consume(first_argument, use_the_fallback_path_for_this_call ? "
       "fallback_value_name_here : primary_value_name_here);\n"
       "}\n",
       "void f() {\n"
       "  consume(first_argument,\n"
       "          use_the_fallback_path_for_this_call ? fallback_value_name_here\n"
       "                                              : primary_value_name_here);\n"
       "}\n"},
  });
}

// When a nested call breaks, its continuation is counted from the argument it belongs to, not from
// the start of the line or statement. Otherwise the arguments of the inner call could be taken for
// those of the outer one.
TEST(FormatterFidelityTest, ABreakAfterANestedOpenerContinuesFromItsArgument) {
  // The arguments of EXPECT_EQ start at column 12. The inner call moves to its own line there, and
  // its second line starts at 35, right behind its own '('. In the row with 'if' the condition
  // starts at column 6, so the argument after the break goes to column 10. That sets it apart from
  // the body, which stands at 4.
  runTable({
      {"after a comma, from the argument rather than the line", "Google",
       nullptr,
       "void f() {\n"
       "  EXPECT_EQ(expected_count, reader.ReadColumnChunk(&buffer, 0, "
       "expected_count, row_offset, false, status, nullptr));\n"
       "}\n",
       "void f() {\n"
       "  EXPECT_EQ(expected_count,\n"
       "            reader.ReadColumnChunk(&buffer, 0, expected_count, "
       "row_offset,\n"
       "                                   false, status, nullptr));\n"
       "}\n"},
      {"inside an if's head, from the condition", "Google", nullptr,
       "void f() {\n"
       "  if (!ValidateTheIncomingRequestWithAVeryLongName(\n"
       "          request_header_value_for_this_one, body_length)) {\n"
       "    g();\n"
       "  }\n"
       "}\n",
       nullptr},
  });
}

// An argument that follows another on the same line is not split at an operator to use up the rest
// of that line. The list as a whole is broken at a better place instead.
TEST(FormatterFidelityTest, AnArgumentAfterAKeptCommaStaysWhole) {
  // On one line the call takes 102 columns. The second argument, 'now + kSendTimeout,', would end
  // at 82, just too far, and a break after '+' would make the line fit. That is the layout the row
  // rules out. With the break after '(' all four arguments stand together at column 6 and end at
  // 64, which takes two lines as well and splits nothing.
  runTable({
      {"in a list of three or more, the list breaks instead", "Google",
       nullptr,
       "void f() {\n"
       "  status = packet_queue.EnqueueWithDeadline(std::move(packet), now + kSendTimeout, priority, &ticket);\n"
       "}\n",
       "void f() {\n"
       "  status = packet_queue.EnqueueWithDeadline(\n"
       "      std::move(packet), now + kSendTimeout, priority, &ticket);\n"
       "}\n"},
  });
}

// A lambda that spans lines can hang off the call's line only as its last argument. If another
// argument follows, or there are two such lambdas, the reader could not see where one ends and the
// next begins, so the call breaks after '(' and each lambda starts a line of its own. The plain
// arguments before them stay packed on one line.
TEST(FormatterFidelityTest, TwoLambdaArgumentsStartLinesOfTheirOwn) {
  // What counts is whether a lambda spans lines, not how many there are. The two short ones passed
  // to Run fit on one line with the call and stay there. In the Schedule row the second lambda is
  // short but follows one with two statements, so both start a line, the short one still written
  // on a single line. The body is indented from its lambda, at column 8, not from the call.
  runTable({
      {"after a break after the call's '('", "Google", nullptr,
       "void f() {\n"
       "  Partition(rows, parts, ranges, [=](int64_t row) {\n"
       "    return hashes[row] & (parts - 1);\n"
       "  }, [=](int64_t row, int pos) {\n"
       "    sorted[pos] = hashes[row];\n"
       "  });\n"
       "  Run(a, [=](int x) { return x; }, [=](int y) { return y; });\n"
       "}\n",
       "void f() {\n"
       "  Partition(\n"
       "      rows, parts, ranges,\n"
       "      [=](int64_t row) {\n"
       "        return hashes[row] & (parts - 1);\n"
       "      },\n"
       "      [=](int64_t row, int pos) {\n"
       "        sorted[pos] = hashes[row];\n"
       "      });\n"
       "  Run(a, [=](int x) { return x; }, [=](int y) { return y; });\n"
       "}\n"},
      {"one lambda spanning lines with arguments after it does too",
       "Google", nullptr,
       "void f() {\n"
       "  Schedule(queue, 2, [&](size_t slot) {\n"
       "    Fill(slot);\n"
       "    return slot < 4;\n"
       "  }, [&](size_t slot) { Drain(slot); });\n"
       "}\n",
       "void f() {\n"
       "  Schedule(\n"
       "      queue, 2,\n"
       "      [&](size_t slot) {\n"
       "        Fill(slot);\n"
       "        return slot < 4;\n"
       "      },\n"
       "      [&](size_t slot) { Drain(slot); });\n"
       "}\n"},
      {"but one lambda last hangs off the call's line", "Google", nullptr,
       "void f() {\n"
       "  Spawn(pool, [=](int64_t row) {\n"
       "    Consume(row);\n"
       "  });\n"
       "}\n",
       nullptr},
  });
}

// When the head of a range-based for is too long, the break goes after the ':' and the range moves
// down whole. Breaking inside the range, at one of the commas of the braced list, is the layout
// this rules out.
TEST(FormatterFidelityTest, ARangeBasedForBreaksAfterItsColon) {
  // The head takes 97 columns on one line. The range goes to column 7, right behind 'for (', and
  // ends at 73 together with the closing parenthesis and brace, so no second break is needed. The
  // ':' stays at the end of the first line, and the brace stays with the head.
  runTable({
      {"the range leads the next line", "Google", nullptr,
       "void f() {\n"
       "  for (const auto& threshold : {kLowest, base_level / 2, base_level, base_level * 2, kHighest}) {\n"
       "    probe(threshold);\n"
       "  }\n"
       "}\n",
       "void f() {\n"
       "  for (const auto& threshold :\n"
       "       {kLowest, base_level / 2, base_level, base_level * 2, kHighest}) {\n"
       "    probe(threshold);\n"
       "  }\n"
       "}\n"},
  });
}

// A comment has to stay with the code it speaks about, even where braces, labels or directives
// move around it. Often the text alone cannot tell which code that is, so the column in which the
// comment was written decides. The last rows cover function-try-blocks and the macro that may
// follow them, where 'try' and the macro each keep a line of their own.
TEST(FormatterFidelityTest, CommentsAndTryBlocksStandWhereTheirCodeDoes) {
  // In the Microsoft switch two comments are indented like the statements and one like the labels,
  // and all three stay there, though each stands directly before a label. Before a directive a
  // comment also keeps its column, even column 0 inside a struct. A line comment forces the next
  // token onto a new line: the ');' after '// where the id goes' then stands under the start of
  // the statement, and a brace after a trailing comment under its head.
  runTable({
      {"a body's first comment after a wrapped brace's trailing comment",
       "Microsoft", nullptr,
       "void Stop() { // closes the device\n"
       "    // every handle first\n"
       "    Close();\n"
       "}\n",
       "void Stop()\n"
       "{ // closes the device\n"
       "    // every handle first\n"
       "    Close();\n"
       "}\n"},
      {"a comment before a case label stays with the statements unless "
       "written at the label",
       "Microsoft", nullptr,
       "void Dispatch(int key)\n"
       "{\n"
       "    switch (key)\n"
       "    {\n"
       "        // keys that move the cursor\n"
       "    case kLeft:\n"
       "        Move(-1);\n"
       "        break;\n"
       "    // the key that confirms\n"
       "    case kEnter:\n"
       "        Confirm();\n"
       "        // falls through to the reset\n"
       "    default:\n"
       "        Reset();\n"
       "    }\n"
       "}\n",
       nullptr},
      {"comments after an enum's last enumerator stand with the enumerators",
       "WebKit", nullptr,
       "enum State {\n"
       "    Idle,\n"
       "    Busy = 100\n"
       "    // Values above Busy count the nesting.\n"
       "};\n",
       nullptr},
      {"a closer after a line comment goes under its opener's line",
       "WebKit", nullptr,
       "int sizes[] = {\n"
       "    1, // one\n"
       "    2 // two\n"
       "};\n"
       "void f()\n"
       "{\n"
       "    int r = publish(session, // the open session\n"
       "        &id // where the id goes\n"
       "    );\n"
       "}\n",
       nullptr},
      {"comments before a directive keep their columns", "Google", nullptr,
       "struct Timer {\n"
       "  void Start() {}\n"
       "\n"
       "// The older library lacks this overload, so it is left out\n"
       "// where the feature macro is missing.\n"
       "#ifdef HAVE_TIMER_STOP\n"
       "  void Stop(int* result) { Stop(*result); }\n"
       "#endif\n"
       "  void Reset() {\n"
       "    // Only the newer clock has a reset.\n"
       "#if CLOCK_VERSION >= 2\n"
       "    clock_.Reset();\n"
       "#endif\n"
       "  }\n"
       "};\n",
       nullptr},
      {"a block's brace after a trailing comment stands at the head's indent",
       "Google", nullptr,
       "class Queue {\n"
       "  void Drain()  // takes every message\n"
       "  {\n"
       "    if (empty())  // nothing to do\n"
       "    {\n"
       "      return;\n"
       "    }\n"
       "  }\n"
       "};\n",
       nullptr},
      {"a comment before a case label at the label's column", "VOLN", nullptr,
       "void f(int c) {\n"
       "  switch (c) {\n"
       "  case 1:\n"
       "    a();\n"
       "    break;\n"
       "\n"
       "  // The second kind.\n"
       "  case 2:\n"
       "    b();\n"
       "  }\n"
       "}\n",
       nullptr},
      {"a comment between a template header and its declaration", "VOLN",
       nullptr,
       "class Path {\n"
       "  template <typename... Parts>\n"
       "  // lint: implicit on purpose\n"
       "  Path(std::string_view head, Parts... rest) : text_(join(head, rest...)) {}\n"
       "};\n",
       nullptr},
      {"a macro alone on its line before an attributed declaration",
       "Microsoft", nullptr,
       "HRESULT F() noexcept\n"
       "try\n"
       "{\n"
       "    return S_OK;\n"
       "}\n"
       "TRAP_RESULTS()\n"
       "\n"
       "// What it is used for:\n"
       "// - Kept.\n"
       "[[nodiscard]] HRESULT G() noexcept\n"
       "{\n"
       "    return S_OK;\n"
       "}\n",
       nullptr},
      {"a function-try-block's try on a line of its own", "Microsoft", nullptr,
       "HRESULT F() noexcept\n"
       "try\n"
       "{\n"
       "    return S_OK;\n"
       "}\n"
       "TRAP_RESULTS()\n",
       nullptr},
  });
}

// After the word 'operator' the tokens that follow are part of a name or of a type, and are spaced
// differently from the same tokens in an expression. The rows cover conversions to pointers and to
// names that begin with '::', the call operator with template arguments, assignment operators with
// a body, and operator new and delete next to a placement new, which is an ordinary expression.
TEST(FormatterFidelityTest, OperatorsNamedAndConversionTypes) {
  // Holds '*' in several roles. In 'operator RbHandle *()' and 'operator const char *()' it
  // belongs to the type converted to, so nothing stands between it and the parentheses. In 'a * b'
  // it multiplies and has a space on both sides. In 'operator()<float>()' the '<' opens template
  // arguments and gets no spaces at all.
  const char* code =
      "struct A {\n"
      "  explicit operator RbHandle *() { return inner.get(); }\n"
      "  operator const char *() const;\n"
      "  template <typename Functor>\n"
      "  static decltype(auto) visit_as(elem_kind t, Functor &&fn) {\n"
      "    return fn.template operator()<float>();\n"
      "  }\n"
      "  int x = a * b;\n"
      "};\n";
  // The texts are all in final form, so what is checked is that nothing moves. In the Ratio row a
  // wrong reading would show in the braces: Mozilla puts a function's brace on its own line,
  // whereas the brace of a lambda after '=' would stay on the line. In the Pooled row 'operator
  // new(size_t' has no space before '(', but the placement form 'new (pool.take(8))' has one.
  runTable({
      {"a conversion operator's type, a call operator's template arguments "
       "and a declaration after decltype(auto)",
       "VOLN", nullptr, code, nullptr},
      {"a conversion to a qualified type and a scope named by decltype",
       "Google", nullptr,
       "class Ref {\n"
       " public:\n"
       "  template <typename T>\n"
       "  operator ::store::Handle<T>() const {  // implicit on purpose\n"
       "    return ::store::Handle<T>(slot_);\n"
       "  }\n"
       "  static constexpr bool kSized = decltype(Measure(kFirst))::value;\n"
       "};\n",
       nullptr},
      {"an assignment operator's body is a function's, not a lambda's",
       "Mozilla", nullptr,
       "class Ratio\n"
       "{\n"
       "public:\n"
       "  inline Ratio& operator=(double value)\n"
       "  {\n"
       "    this->Value = value;\n"
       "    return *this;\n"
       "  }\n"
       "  Ratio& operator=(const Ratio&) = default;\n"
       "};\n",
       nullptr},
      {"operator new and operator delete are names, placement new is not",
       "WebKit", nullptr,
       "struct Pooled {\n"
       "    void* operator new(size_t size) { return pool.take(size); }\n"
       "    void operator delete(void* p) { pool.give(p); }\n"
       "    Pooled* clone() { return new (pool.take(8)) Pooled; }\n"
       "};\n",
       nullptr},
  });
}

// Covers where the colon and the commas go when a list of initialisers is split: commas at the
// start of lines under the colon, commas at the end with the colon leading, or the colon left
// behind at the end of the signature. Mozilla and WebKit use the first form as presets; the last
// is set by the rows themselves.
TEST(FormatterFidelityTest, BreakConstructorInitializers) {
  // On one line the signature, the initialisers and the brace take 92 columns, so a list that may
  // stay whole when it fits is split here. The second initialiser has a comma inside its own
  // parentheses, which must not be taken for one between initialisers.
  const char* input =
      "Mixer::Mixer(int rate) : rate_(rate), voices_(kMaxVoices, Voice(rate)), "
      "master_gain_(1.0f) {\n"
      "}\n";
  // With BeforeComma each ',' stands under the ':' and the names line up behind them. In WebKit
  // even a single initialiser goes to a new line, although it would fit beside the signature. With
  // AfterColon there is no colon to align with, so the initialisers start at the continuation
  // indent, column 4.
  runTable({
      {"BeforeComma: the commas start lines under the colon", "Mozilla",
       nullptr, input,
       "Mixer::Mixer(int rate)\n"
       "  : rate_(rate)\n"
       "  , voices_(kMaxVoices, Voice(rate))\n"
       "  , master_gain_(1.0f)\n"
       "{\n"
       "}\n"},
      {"an initialiser broken after its '(' continues from the initialiser",
       "VOLN",
       [](S& s) {
         // The constructor stands at column 4 and its colon at 8. The base's name follows at 10,
         // and its arguments go a step right of that name, to column 14, not a step right of the
         // line.
         s.IndentWidth = 4;
         // From column 14 all five arguments fit on one line, so a single break after '(' is
         // enough.
         s.ColumnLimit = 99;
         // Unpacked arguments may still share a line if all of them do, as they do here after the
         // break.
         s.BinPackArguments = false;
         // The signature fits within the limit, so its parameters stay together under this
         // setting.
         s.BinPackParameters = false;
       },
       "class gauge_panel {\n"
       "    gauge_panel(widget owner_window, const char *title, const char *units_label)\n"
       "        : detail::gauge_panel_base(\n"
       "              owner_window, title, units_label, default_palette, make_needle()) {\n"
       "        draw();\n"
       "    }\n"
       "};\n",
       nullptr},
      {"BeforeComma even for one initialiser", "WebKit", nullptr,
       "Temperature::Temperature(double kelvin)\n"
       "    : m_kelvin(kelvin)\n"
       "{\n"
       "}\n",
       nullptr},
      {"AfterColon: the colon ends the line", "Google",
       [](S& s) {
         // Moves the ':' to the end of the signature's line. Google still gives each initialiser
         // its own line here, with the commas at the ends.
         s.BreakConstructorInitializers =
             S::ConstructorInitializerBreakingStyle::AfterColon;
       },
       input,
       "Mixer::Mixer(int rate) :\n"
       "    rate_(rate),\n"
       "    voices_(kMaxVoices, Voice(rate)),\n"
       "    master_gain_(1.0f) {\n"
       "}\n"},
      {"AfterColon keeps a list that fits", "Google",
       [](S& s) {
         // The constructor takes 29 columns, so nothing has to break. The setting says where to
         // break around the colon, not that a break is needed.
         s.BreakConstructorInitializers =
             S::ConstructorInitializerBreakingStyle::AfterColon;
       },
       "A::A(int a) : a_(a), b_(a) {}\n", nullptr},
      {"AfterColon without a column limit keeps the lines written", "Microsoft",
       [](S& s) {
         // A limit of 0 means no limit, so width can no longer decide whether the list breaks. The
         // lines as written do, and the row expects each of them back.
         s.ColumnLimit = 0;
         // Gives the spaces inside '{ printer }' and '{ options.copies }'. Without it they would
         // be removed and the text would not come back unchanged.
         s.Cpp11BracedListStyle = false;
         // Needed for the ':' after noexcept to stay at the end of its line. The initialisers
         // below are written at column 4 to suit.
         s.BreakConstructorInitializers =
             S::ConstructorInitializerBreakingStyle::AfterColon;
       },
       "Spooler::Spooler(HANDLE printer, const Options &options) noexcept :\n"
       "    _printer{ printer },\n"
       "    _copies{ options.copies }\n"
       "{\n"
       "}\n",
       nullptr},
  });
}

// Qt's 'signals:' and 'public slots:' are macros to the compiler but read as access specifiers, so
// they stand at the class's indent like 'public:', with the members a step further in. The same
// word must stay an ordinary name wherever no ':' follows it directly.
TEST(FormatterFidelityTest, QtSectionsAreAccessSpecifiers) {
  // The second row uses 'signals' as a variable, and in 'signals ? a : b' a ':' even follows later
  // in the same statement. Treating it as a label would move the line left or split it.
  runTable({
      {"signals: and public slots: label members", "VOLN", nullptr,
       "class W : public QObject {\n"
       "  Q_OBJECT\n"
       "public:\n"
       "  W();\n"
       "\n"
       "signals:\n"
       "  void changed();\n"
       "\n"
       "public slots:\n"
       "  void update();\n"
       "\n"
       "private:\n"
       "  int x;\n"
       "};\n",
       nullptr},
      {"a member named signals is no label", "VOLN", nullptr,
       "void f() {\n"
       "  int signals = 0;\n"
       "  x = signals ? a : b;\n"
       "}\n",
       nullptr},
  });
}

// Adjacent literals are usually the lines of one longer text. Where a piece ends in a newline the
// code breaks too, even if more would fit, so the source looks like the output. Literals split
// only for width follow a related rule: once one break is needed, each piece gets a line, all
// under the first.
TEST(FormatterFidelityTest, ALiteralEndingInANewlineEndsItsLine) {
  // In the first row the parenthesised text starts at column 34 and its five pieces stand one
  // below the other there, even the one that holds nothing but a newline. As the text spans lines,
  // 'false' starts its own line at column 22, under the first element. '"first" "second"' has no
  // newline and fits, so it stays on one line. In the Report row three literals that were written
  // on two lines end up on three, and the text moves below the argument before it.
  runTable({
      {"the lines of a text in a braced list", "Google", nullptr,
       "const Option kVerbose{\"verbose\", (\"Prints more:\\n\" \"- each file read\\n\"\n"
       "    \"- each change\\n\" \"\\n\" \"Repeat it for more.\"), false};\n",
       "const Option kVerbose{\"verbose\", (\"Prints more:\\n\"\n"
       "                                  \"- each file read\\n\"\n"
       "                                  \"- each change\\n\"\n"
       "                                  \"\\n\"\n"
       "                                  \"Repeat it for more.\"),\n"
       "                      false};\n"},
      {"a text too wide to follow the list's first element", "Google", nullptr,
       "const Option kVerbose{\n"
       "    \"verbose\",\n"
       "    (\"Prints more about each step, one line for each file that it reads:\\n\"\n"
       "     \"- each change\\n\"\n"
       "     \"Repeat it for more.\"),\n"
       "    false};\n",
       nullptr},
      {"the lines of a text as an argument", "VOLN", nullptr,
       "void usage() { std::fputs(\"usage: tool [options]\\n\" \"  -h  help\\n\", "
       "stderr); }\n",
       "void usage() {\n"
       "  std::fputs(\"usage: tool [options]\\n\"\n"
       "             \"  -h  help\\n\",\n"
       "             stderr);\n"
       "}\n"},
      {"after an operand that spans lines a stream's next '<<' starts a line",
       "Google", nullptr,
       "void Describe(std::ostream* os, int count) {\n"
       "  *os << \"Found \" << count << \" \"\n"
       "      << (count == 1 ? \"expectation, but it did not match at all\"\n"
       "                     : \"expectations, but none of them matched\")\n"
       "      << \":\\n\";\n"
       "}\n",
       nullptr},
      {"a stream's '<<' between two literals starts a line", "Google",
       nullptr,
       "void Describe(std::ostream& out) {\n"
       "  out << \"Wanted: \" << wanted_ << \"\\n\"\n"
       "      << \"Found: \";\n"
       "  out << \"\\n\" << found_.str();\n"
       "}\n",
       nullptr},
      {"literals without a newline stay packed", "Google", nullptr,
       "const char* kName = \"first\" \"second\";\n", nullptr},
      {"adjacent literals broken once go one per line, under the first, "
       "which starts its line after a comma",
       "Google", nullptr,
       "void Report(Log* log, int code) {\n"
       "  log->Write(code, \"the first part of a message that is long enough "
       "to span \"\n"
       "             \"two lines of its own\");\n"
       "  Check(code > 0, \"a code must be positive and it was not, \"\n"
       "        \"so the report is dropped: \" \"see the manual.\");\n"
       "  out << \"\\n  the report could not be written; the reason follows \"\n"
       "      \"below the line.\";\n"
       "}\n",
       "void Report(Log* log, int code) {\n"
       "  log->Write(code,\n"
       "             \"the first part of a message that is long enough to span \"\n"
       "             \"two lines of its own\");\n"
       "  Check(code > 0,\n"
       "        \"a code must be positive and it was not, \"\n"
       "        \"so the report is dropped: \"\n"
       "        \"see the manual.\");\n"
       "  out << \"\\n  the report could not be written; the reason follows \"\n"
       "         \"below the line.\";\n"
       "}\n"},
  });
}

// A lambda in a braced list combines two sets of rules. As the last element it hangs off the line,
// and the braces and parentheses around it close directly behind its own brace. If its head does
// not fit there, the call, the list and at last the lambda's own parameters break, in that order
// from the outside in.
TEST(FormatterFidelityTest, LambdasInBracedLists) {
  // In the row limited to 50 columns the lambda starts at column 11. With its parameter beside it
  // the head would end at 53. Broken after '(' the parameter stands at column 15 and the line ends
  // at exactly 50, which is still allowed. The body is indented from the lambda, at column 13, and
  // has two statements, so it is split as well. The Mozilla row differs from the first in the
  // space inside the braces, so its closing reads '} });'.
  runTable({
      {"a lambda that ends a braced list closes it on its line", "Google",
       nullptr,
       "void f() {\n"
       "  run(Step{\"compile\", [this](Context& context) {\n"
       "    compile(context);\n"
       "    return context.status();\n"
       "  }});\n"
       "}\n",
       nullptr},
      {"the same with spaces inside the braces", "Mozilla", nullptr,
       "void\n"
       "f()\n"
       "{\n"
       "  run({ \"compile\", [this](Context& context) {\n"
       "    compile(context);\n"
       "    return context.status();\n"
       "  } });\n"
       "}\n",
       nullptr},
      {"deep in blocks, the head breaks after its '(' to fit", "Google",
       [](S& s) { s.ColumnLimit = 50; },
       "void f() {\n"
       "  if (ready) {\n"
       "    if (open) {\n"
       "      handlers.add({kName, [this](const RequestOfSomeKind& request) "
       "{ handle(request); return true; }});\n"
       "    }\n"
       "  }\n"
       "}\n",
       "void f() {\n"
       "  if (ready) {\n"
       "    if (open) {\n"
       "      handlers.add(\n"
       "          {kName,\n"
       "           [this](\n"
       "               const RequestOfSomeKind& request) {\n"
       "             handle(request);\n"
       "             return true;\n"
       "           }});\n"
       "    }\n"
       "  }\n"
       "}\n"},
  });
}

}  // namespace
}  // namespace quarn::format
