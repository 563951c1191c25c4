// Formatting cost on a large file: 10,000 lines of C++ with every tenth line
// changed, the same file changed whole, and a file whose changed lines hold
// one-line bodies that no longer fit.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/quarn/format/formatter.h"

namespace {

// About ten lines per unit, so `units` * 10 lines in all.
std::string makeFile(int units) {
  std::string code = "#include <vector>\n#include \"widget.h\"\n\nnamespace bench {\n";
  for (int i = 0; i < units; ++i) {
    std::string n = std::to_string(i);
    code += "int compute" + n + "(const std::vector<int>& values, int scale) {\n";
    code += "  int total=0;\n";
    code += "  for (int v : values) {\n";
    code += "    if (v > scale)   total += v * scale + " + n + ";\n";
    code += "    else total -= v;\n";
    code += "  }\n";
    code += "  return callWithManyArguments(total, scale, values.size(), " + n +
            ", \"some text\");\n";
    code += "}\n";
    code += "\n";
    code += "\n";
  }
  code += "}  // namespace bench\n";
  return code;
}

std::vector<quarn::tooling::ChangedRange> everyTenthLine(const std::string& code) {
  std::vector<quarn::tooling::ChangedRange> ranges;
  unsigned line = 0;
  unsigned start = 0;
  for (unsigned i = 0; i < code.size(); ++i) {
    if (code[i] != '\n') continue;
    if (line % 10 == 3) ranges.push_back({start, i - start});
    ++line;
    start = i + 1;
  }
  return ranges;
}

// Formats `ranges` of `code` in the default style, once per iteration.
void formatEachIteration(benchmark::State& state, const std::string& code,
                         const std::vector<quarn::tooling::ChangedRange>& ranges) {
  quarn::format::FormatStyle style;
  for (auto _ : state) {
    std::string out =
        quarn::format::reformatChangedLines(code, ranges, style, "bench.cpp");
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["changed_lines"] = static_cast<double>(ranges.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(code.size()));
}

void BM_FormatChangedLines(benchmark::State& state) {
  std::string code = makeFile(static_cast<int>(state.range(0)) / 10);
  std::vector<quarn::tooling::ChangedRange> ranges = everyTenthLine(code);
  formatEachIteration(state, code, ranges);
}
BENCHMARK(BM_FormatChangedLines)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_FormatWholeFile(benchmark::State& state) {
  std::string code = makeFile(static_cast<int>(state.range(0)) / 10);
  std::vector<quarn::tooling::ChangedRange> ranges = {
      {0, static_cast<unsigned>(code.size())}};
  formatEachIteration(state, code, ranges);
}
BENCHMARK(BM_FormatWholeFile)->Arg(10000)->Unit(benchmark::kMillisecond);

// Renames that push one-line bodies past the column limit: every changed
// line holds a function body, a lambda or a control statement's body that
// has to be expanded, so the structure is analysed again.
void BM_FormatOverlongBodies(benchmark::State& state) {
  std::string code = "namespace bench {\n";
  int units = static_cast<int>(state.range(0)) / 10;
  for (int i = 0; i < units; ++i) {
    std::string n = std::to_string(i);
    code += "int get" + n + "() const { return first_operand_with_a_much_longer_name" +
            n + " + second_operand; }\n";
    code += "void run" + n + "(int x) {\n";
    code += "  if (x > 0) return report_the_result_of_the_whole_computation(x, " + n +
            ", \"some text\");\n";
    code += "  auto f = [&](int v) { return compute_something_rather_expensive(v, x, x + v, " +
            n + ", x * v + 1); };\n";
    code += "  f(x);\n}\n\n\n\n\n";
  }
  code += "}  // namespace bench\n";
  std::vector<quarn::tooling::ChangedRange> ranges;
  unsigned line = 0;
  unsigned start = 0;
  for (unsigned i = 0; i < code.size(); ++i) {
    if (code[i] != '\n') continue;
    unsigned inUnit = line == 0 ? 9 : (line - 1) % 10;
    if (inUnit == 0 || inUnit == 2 || inUnit == 3)
      ranges.push_back({start, i - start});
    ++line;
    start = i + 1;
  }
  formatEachIteration(state, code, ranges);
}
BENCHMARK(BM_FormatOverlongBodies)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
