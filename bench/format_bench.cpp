// Formatting cost on a large file: 10,000 lines of C++ with every tenth line
// changed, and the same file changed whole.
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

void BM_FormatChangedLines(benchmark::State& state) {
  std::string code = makeFile(static_cast<int>(state.range(0)) / 10);
  std::vector<quarn::tooling::ChangedRange> ranges = everyTenthLine(code);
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
BENCHMARK(BM_FormatChangedLines)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_FormatWholeFile(benchmark::State& state) {
  std::string code = makeFile(static_cast<int>(state.range(0)) / 10);
  std::vector<quarn::tooling::ChangedRange> ranges = {
      {0, static_cast<unsigned>(code.size())}};
  quarn::format::FormatStyle style;
  for (auto _ : state) {
    std::string out =
        quarn::format::reformatChangedLines(code, ranges, style, "bench.cpp");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(code.size()));
}
BENCHMARK(BM_FormatWholeFile)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
