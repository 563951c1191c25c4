// The phases of a run, one at a time: decoding a diagnostics document (with
// the fast path and with libyaml alone), grouping the replacements of many
// units by file, merging them into changes, and applying many changes to one
// file. The inputs are shaped like bench/make_corpus.py's: units that report
// the same fixes for the headers they share.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "applying/apply.h"
#include "applying/unified_diff.h"
#include "documents/event_decoding.h"
#include "documents/mapping.h"
#include "merging/gather.h"
#include "merging/merge.h"
#include "platform/quarn/diagnostics_engine.h"
#include "platform/quarn/file_manager.h"
#include "platform/quarn/source_manager.h"
#include "platform/voln/yaml.h"

namespace {

using namespace patchfold;
namespace fs = std::filesystem;

// A directory of generated headers, removed with the object.
class HeaderTree {
 public:
  // Writes the headers at once, and records for each declaration the byte offset of its name,
  // which unitDocument later quotes as the place to replace.
  HeaderTree(int headers, int fixesPerHeader) {
    std::string pattern =
        (fs::temp_directory_path() / "pipeline-XXXXXX").string();
    // mkdtemp fills in the X's of `pattern` in place and returns null on failure, so an empty
    // root_ marks a tree without a directory; ok() and the destructor both go by that.
    root_ = mkdtemp(pattern.data()) ? pattern : std::string();
    for (int h = 0; h < headers; ++h) {
      std::string name = std::string("h").append(std::to_string(h));
      std::string content = "#pragma once\nnamespace gen {\n";
      std::vector<unsigned> offsets;
      for (int f = 0; f < fixesPerHeader; ++f) {
        // Taken before the line is appended: the 4 skips "int ", so the offset lands on the
        // identifier. The two opening lines take 29 bytes, so h0_fn0 is at 33; its line is 23
        // bytes long, which puts h0_fn1 at 56.
        offsets.push_back(static_cast<unsigned>(content.size()) + 4);
        content += "int " + name + "_fn" + std::to_string(f) + "(int value);\n";
      }
      content += "}  // namespace gen\n";
      std::string path = root_ + "/" + name + ".h";
      // Binary mode keeps the bytes on disk equal to `content`, on which the offsets rest. The
      // stream is a temporary, so the file is flushed and closed by the end of this statement.
      std::ofstream(path, std::ios::binary) << content;
      paths_.push_back(path);
      offsets_.push_back(offsets);
    }
  }
  // Uses the overload that takes an error code, so a failed removal does not throw out of the
  // destructor.
  ~HeaderTree() {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }
  // Not copyable: a second object with the same root_ would delete the directory while the first
  // still uses it.
  HeaderTree(const HeaderTree&) = delete;
  HeaderTree& operator=(const HeaderTree&) = delete;

  bool ok() const { return !root_.empty(); }
  const std::string& path(int header) const { return paths_[header]; }
  // Neither index is checked: `header` must be below headers(), and `fix` below the fixesPerHeader
  // given to the constructor.
  unsigned offset(int header, int fix) const { return offsets_[header][fix]; }
  int headers() const { return static_cast<int>(paths_.size()); }

 private:
  std::string root_;
  std::vector<std::string> paths_;
  std::vector<std::vector<unsigned>> offsets_;
};

// One unit's diagnostics document: `fixes` renames in each of `headers`
// headers starting at `firstHeader`, written as analysers write them.
std::string unitDocument(const HeaderTree& tree, int unit, int firstHeader,
                         int headers, int fixes) {
  std::string text = "---\nMainSourceFile: '/src/u" + std::to_string(unit) +
                     ".cpp'\nDiagnostics:\n";
  for (int i = 0; i < headers; ++i) {
    // Wraps round the end of the tree: with 200 headers and a first header of 196, a unit of 30
    // covers 196 to 199 and then 0 to 25. The tree must hold at least one header, or this divides
    // by zero.
    int h = (firstHeader + i) % tree.headers();
    for (int f = 0; f < fixes; ++f) {
      std::string offset = std::to_string(tree.offset(h, f));
      // Has to spell the name just as HeaderTree's constructor does, since its size becomes the
      // replacement's Length: 6 for h0_fn0, which covers the name and stops before the
      // parenthesis.
      std::string identifier = std::string("h").append(std::to_string(h))
                                   .append("_fn").append(std::to_string(f));
      // Inside a single-quoted YAML scalar a doubled quote stands for one quote, so the message
      // reads rename 'h0_fn0' once decoded. The diagnostic's own offset and its replacement's are
      // the same number.
      text += "  - DiagnosticName: naming-case\n"
              "    DiagnosticMessage:\n"
              "      Message: 'rename ''" + identifier + "'''\n"
              "      FilePath: '" + tree.path(h) + "'\n"
              "      FileOffset: " + offset + "\n"
              "      Replacements:\n"
              "        - FilePath: '" + tree.path(h) + "'\n"
              "          Offset: " + offset + "\n"
              "          Length: " + std::to_string(identifier.size()) + "\n"
              "          ReplacementText: \"" + identifier + "_renamed\"\n"
              "    Level: Warning\n"
              "    BuildDirectory: '/src/build'\n";
    }
  }
  return text + "...\n";
}

// Drops the message text; decode() learns of a failure from input.error() instead.
void discardMessage(std::string_view, void*) {}

// Decodes through voln's YAML input, with `reader` choosing the parser beneath it. The document is
// selected before its top-level mapping is opened, and the error is asked for after the mapping is
// closed, so that the result covers all the steps. On false, `doc` may be partly filled.
bool decode(std::string_view text, voln::yaml::Reader reader,
            DiagnosticsDocument& doc) {
  voln::yaml::Input input(text, nullptr, discardMessage, nullptr, reader);
  input.setCurrentDocument();
  input.beginMapping();
  mapDiagnosticsDocument(input, doc);
  input.endMapping();
  return !input.error();
}

// Every decoded field, for comparing the two readers' documents.
std::string describe(const DiagnosticsDocument& doc) {
  // Flattens the document to text, so that two decodings can be compared as strings and a
  // difference in the order of diagnostics or fixes counts too.
  std::string out = doc.MainSourceFile + "\n";
  for (const Diagnostic& d : doc.Diagnostics) {
    out += d.DiagnosticName + "|" + d.MainMessage.Message + "|" +
           d.MainMessage.FilePath + "|" +
           std::to_string(d.MainMessage.FileOffset) + "|" + d.BuildDirectory +
           "|" + std::to_string(d.DiagnosticLevel) + "\n";
    for (const auto& [path, fixes] : d.MainMessage.FixesByFile)
      for (const Replacement& r : fixes)
        out += "  " + path + " " + std::to_string(r.Offset) + " " +
               std::to_string(r.Length) + " " + r.ReplacementText + "\n";
  }
  return out;
}

// Unit u starts at header u * 7, so neighbouring units overlap: with 30 headers per unit, unit 0
// covers 0 to 29 and unit 1 covers 7 to 36, 23 of them shared. In a tree of one header every start
// wraps to header 0, and all units report the same fixes.
std::vector<DiagnosticsDocument> decodeUnits(const HeaderTree& tree, int units,
                                             int headersPerUnit, int fixes) {
  std::vector<DiagnosticsDocument> docs(units);
  for (int u = 0; u < units; ++u)
    decode(unitDocument(tree, u, u * 7, headersPerUnit, fixes),
           voln::yaml::Reader::FastPathFirst, docs[u]);
  return docs;
}

// The collection's way (events straight into records), and the reader's
// tree built by either parser.
enum class Decoding { Events, TreeFastPath, TreeLibyaml };

bool decodeWith(std::string_view text, Decoding how, DiagnosticsDocument& doc) {
  if (how == Decoding::Events) return patchfold::decodeFromEvents(text, doc);
  return decode(text,
                how == Decoding::TreeFastPath ? voln::yaml::Reader::FastPathFirst
                                              : voln::yaml::Reader::LibyamlOnly,
                doc);
}

// The single unit covers the whole tree, 30 headers with 20 fixes each, so the document holds 600
// diagnostics with one replacement apiece.
void decodeBenchmark(benchmark::State& state, Decoding how) {
  HeaderTree tree(30, 20);
  if (!tree.ok()) return state.SkipWithError("no temporary directory");
  std::string text = unitDocument(tree, 0, 0, 30, 20);
  DiagnosticsDocument decoded, reference;
  // Checked once, before the timing starts: the way under test must yield the same fields as
  // libyaml's tree, or its speed would mean nothing. The descriptions are compared only if both
  // decodings succeeded.
  if (!decodeWith(text, how, decoded) ||
      !decode(text, voln::yaml::Reader::LibyamlOnly, reference) ||
      describe(decoded) != describe(reference))
    return state.SkipWithError("the decodings differ");
  for (auto _ : state) {
    // A fresh record per iteration, so that nothing decoded earlier is left in it; its destruction
    // is therefore part of the time measured.
    DiagnosticsDocument doc;
    bool ok = decodeWith(text, how, doc);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.counters["diagnostics"] = static_cast<double>(decoded.Diagnostics.size());
}

void BM_DecodeFromEvents(benchmark::State& state) {
  decodeBenchmark(state, Decoding::Events);
}
BENCHMARK(BM_DecodeFromEvents)->Unit(benchmark::kMillisecond);

void BM_DecodeFastPath(benchmark::State& state) {
  decodeBenchmark(state, Decoding::TreeFastPath);
}
BENCHMARK(BM_DecodeFastPath)->Unit(benchmark::kMillisecond);

void BM_DecodeLibyaml(benchmark::State& state) {
  decodeBenchmark(state, Decoding::TreeLibyaml);
}
BENCHMARK(BM_DecodeLibyaml)->Unit(benchmark::kMillisecond);

// Units, 200 headers, 30 headers per unit, 20 fixes each: every header fix
// is reported by many units and kept once. The documents are decoded once;
// `step` runs on fresh file and source managers each iteration and returns
// false when the generated changes do not go together.
template <typename Step>
void overUnits(benchmark::State& state, Step step) {
  HeaderTree tree(200, 20);
  if (!tree.ok()) return state.SkipWithError("no temporary directory");
  int units = static_cast<int>(state.range(0));
  std::vector<DiagnosticsDocument> docs = decodeUnits(tree, units, 30, 20);
  // Stays empty: the steps take both kinds of document, and these inputs consist of diagnostics
  // alone.
  std::vector<ReplacementsDocument> none;
  // Shared by all iterations and declared outside the loop, as each iteration's source manager is
  // built on it.
  quarn::DiagnosticsEngine diagnostics(
      std::make_shared<quarn::DiagnosticIDs>(),
      std::make_shared<quarn::DiagnosticOptions>(), nullptr, true);
  for (auto _ : state) {
    // Declared before `sources`, which is built on it, so that it is destroyed after it. Making
    // both anew keeps files loaded in one iteration from speeding up the next.
    quarn::FileManager files{quarn::FileSystemOptions()};
    quarn::SourceManager sources(diagnostics, files, false);
    if (!step(none, docs, sources))
      return state.SkipWithError("conflicts in generated changes");
  }
  // Counts the replacements as reported, duplicates included: 200 units give 120,000, though the
  // tree has only 200 * 20 = 4,000 different ones.
  state.counters["replacements"] = static_cast<double>(units * 30 * 20);
}

void BM_Gather(benchmark::State& state) {
  overUnits(state, [](const auto& none, const auto& docs, auto& sources) {
    ReplacementsByFile gathered = gatherReplacementsByFile(none, docs, sources);
    benchmark::DoNotOptimize(gathered.size());
    // Gathering gives no verdict on conflicts, so there is no failure to pass on.
    return true;
  });
}
BENCHMARK(BM_Gather)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// Four units that report the same `range` renames in one header: the
// dense corpus's shape, where the first suppliers' table outgrows the cache.
template <typename Step>
void overOneHeader(benchmark::State& state, Step step) {
  int fixes = static_cast<int>(state.range(0));
  HeaderTree tree(1, fixes);
  if (!tree.ok()) return state.SkipWithError("no temporary directory");
  // Each of the four units repeats the full set of fixes, so 100,000 declarations give 400,000
  // replacements, of which three in four are duplicates.
  std::vector<DiagnosticsDocument> docs = decodeUnits(tree, 4, 1, fixes);
  std::vector<ReplacementsDocument> none;
  quarn::DiagnosticsEngine diagnostics(
      std::make_shared<quarn::DiagnosticIDs>(),
      std::make_shared<quarn::DiagnosticOptions>(), nullptr, true);
  for (auto _ : state) {
    quarn::FileManager files{quarn::FileSystemOptions()};
    quarn::SourceManager sources(diagnostics, files, false);
    if (!step(none, docs, sources))
      return state.SkipWithError("conflicts in generated changes");
  }
  state.counters["replacements"] = static_cast<double>(4 * fixes);
}

void BM_GatherOneHeader(benchmark::State& state) {
  overOneHeader(state, [](const auto& none, const auto& docs, auto& sources) {
    ReplacementsByFile gathered = gatherReplacementsByFile(none, docs, sources);
    benchmark::DoNotOptimize(gathered.size());
    return true;
  });
}
BENCHMARK(BM_GatherOneHeader)->Arg(100000)->Unit(benchmark::kMillisecond);

// Runs on the same input as BM_GatherOneHeader, and buildChangesByFile gathers as well, so the
// difference between the two times is roughly the cost of merging.
void BM_MergeOneHeader(benchmark::State& state) {
  overOneHeader(state, [](const auto& none, const auto& docs, auto& sources) {
    ChangesByFile changes;
    bool merged = buildChangesByFile(none, docs, changes, sources);
    benchmark::DoNotOptimize(changes.size());
    return merged;
  });
}
BENCHMARK(BM_MergeOneHeader)->Arg(100000)->Unit(benchmark::kMillisecond);

// Gathering and then merging into one change per file.
void BM_Merge(benchmark::State& state) {
  overUnits(state, [](const auto& none, const auto& docs, auto& sources) {
    ChangesByFile changes;
    // False when the changes conflict; overUnits then ends the benchmark with an error instead of
    // reporting a time.
    bool merged = buildChangesByFile(none, docs, changes, sources);
    benchmark::DoNotOptimize(changes.size());
    return merged;
  });
}
BENCHMARK(BM_Merge)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// One header of `range` declarations, each renamed: reading, applying and
// the cleanup around every change.
void BM_Apply(benchmark::State& state) {
  int fixes = static_cast<int>(state.range(0));
  HeaderTree tree(1, fixes);
  if (!tree.ok()) return state.SkipWithError("no temporary directory");
  std::vector<DiagnosticsDocument> docs = decodeUnits(tree, 1, 1, fixes);
  std::vector<ReplacementsDocument> none;
  quarn::DiagnosticsEngine diagnostics(
      std::make_shared<quarn::DiagnosticIDs>(),
      std::make_shared<quarn::DiagnosticOptions>(), nullptr, true);
  // Unlike in the merging benchmarks, the managers live outside the loop: the changes are built
  // once, and their key `file` is still used in every iteration.
  quarn::FileManager files{quarn::FileSystemOptions()};
  quarn::SourceManager sources(diagnostics, files, false);
  ChangesByFile changes;
  // Exactly one file is expected, because changes.begin() is dereferenced below and its entry
  // stands for the whole input.
  if (!buildChangesByFile(none, docs, changes, sources) || changes.size() != 1)
    return state.SkipWithError("generated changes did not merge");
  quarn::tooling::ApplyChangesSpec spec;
  spec.Cleanup = true;
  // Leaves formatting out, so the time is that of reading, applying and cleanup.
  spec.Format = quarn::tooling::ApplyChangesSpec::kNone;
  const auto& [file, fileChanges] = *changes.begin();
  for (auto _ : state) {
    // Opened again each time, so that reading is measured. The new content stays in memory and is
    // not passed to writeFileContent, so the next iteration finds the header with its old names
    // and the offsets still fit.
    voln::Expected<TargetFile> target = openTargetFile(file->getName());
    if (!target) {
      voln::consumeError(target.takeError());
      return state.SkipWithError("the target could not be read");
    }
    voln::Expected<std::string> content =
        applyChangesToFile(*target, fileChanges, spec, diagnostics);
    if (!content) {
      voln::consumeError(content.takeError());
      return state.SkipWithError("the changes did not apply");
    }
    benchmark::DoNotOptimize(content->data());
  }
  state.counters["replacements"] = static_cast<double>(fixes);
}
BENCHMARK(BM_Apply)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The preview's diff of a file of `range` lines: an edit every 50 lines
// (a typical run), and, the worst case, every line changed into another of
// two lines that repeat throughout.
void BM_DiffTypical(benchmark::State& state) {
  std::string before, after;
  for (int64_t i = 0; i < state.range(0); ++i) {
    std::string line = "  value" + std::to_string(i) + " = compute(" + std::to_string(i) + ");\n";
    before += line;
    after += i % 50 == 25 ? "  auto " + line.substr(2) : line;
  }
  for (auto _ : state) benchmark::DoNotOptimize(unifiedDiff("f.cpp", before, after).size());
  state.counters["lines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_DiffTypical)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_DiffRepeatedLines(benchmark::State& state) {
  std::string before, after;
  for (int64_t i = 0; i < state.range(0); ++i) {
    // The old side alternates between the two braces, while the new side runs x, blank, blank with
    // a period of three. The sides have no line in common, so the diff finds nothing to match, and
    // no line is unique enough to serve as an anchor.
    before += i % 2 ? "}\n" : "{\n";
    after += i % 3 ? "\n" : "x\n";
  }
  for (auto _ : state) benchmark::DoNotOptimize(unifiedDiff("f.cpp", before, after).size());
  state.counters["lines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_DiffRepeatedLines)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main(), which runs the benchmarks that the BENCHMARK lines registered during static
// initialisation.
BENCHMARK_MAIN();
