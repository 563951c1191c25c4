// Offers replacements derived from the input to a replacement set and to two
// atomic changes over content taken from the input, then applies the changes.
// Every decision and every result is compared with a naive model written
// from the documented rules: pairwise conflict checks and a byte-by-byte
// applier.
//
// Input: two bytes of content length, the content, then records of
// (op, offset, length, text length, text) until the bytes run out.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/quarn/atomic_change.h"
#include "platform/quarn/diagnostics_engine.h"
#include "platform/quarn/file_manager.h"
#include "platform/quarn/replacement.h"
#include "platform/quarn/source_manager.h"
#include "tests/fuzz/fuzz_input.h"

namespace patchfold::fuzz {
namespace {

using quarn::tooling::AtomicChange;
using quarn::tooling::Replacement;
using quarn::tooling::Replacements;

bool overlaps(const Replacement& a, const Replacement& b) {
  return a.Length != 0 && b.Length != 0 && a.Offset < b.end() &&
         b.Offset < a.end();
}
bool strictlyInside(const Replacement& insertion, const Replacement& range) {
  return insertion.Length == 0 && range.Length != 0 &&
         insertion.Offset > range.Offset && insertion.Offset < range.end();
}

// Replacements::add as documented.
struct SetModel {
  std::vector<Replacement> accepted;

  bool add(const Replacement& r) {
    for (const Replacement& e : accepted)
      if (e == r) return true;
    for (const Replacement& e : accepted) {
      if (overlaps(e, r) || strictlyInside(e, r) || strictlyInside(r, e))
        return false;
      if (e.Length == 0 && r.Length == 0 && e.Offset == r.Offset) return false;
    }
    accepted.push_back(r);
    return true;
  }
  std::vector<Replacement> sorted() const {
    std::vector<Replacement> out = accepted;
    std::sort(out.begin(), out.end());
    return out;
  }
};

// AtomicChange::replace as documented.
struct ChangeModel {
  std::vector<Replacement> accepted;  // in the order they were accepted

  bool replace(const Replacement& r) {
    for (const Replacement& e : accepted)
      if (r.Length != 0 && e == r) return true;
    for (const Replacement& e : accepted)
      if (overlaps(e, r) || strictlyInside(e, r) || strictlyInside(r, e))
        return false;
    accepted.push_back(r);
    return true;
  }
  // By offset; at one offset, insertions as accepted, then the range.
  std::vector<Replacement> applicationOrder() const {
    std::vector<Replacement> out = accepted;
    std::stable_sort(out.begin(), out.end(),
                     [](const Replacement& a, const Replacement& b) {
                       if (a.Offset != b.Offset) return a.Offset < b.Offset;
                       return a.Length == 0 && b.Length != 0;
                     });
    return out;
  }
};

// The content after `all` (insertions at one offset in list order), or
// nothing when one reaches past the end or two collide.
std::optional<std::string> applyNaively(std::string_view code,
                                        const std::vector<Replacement>& all) {
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].end() > code.size()) return std::nullopt;
    for (size_t j = 0; j < i; ++j)
      if (overlaps(all[i], all[j]) || strictlyInside(all[i], all[j]) ||
          strictlyInside(all[j], all[i]))
        return std::nullopt;
  }
  std::string out;
  size_t skipUntil = 0;
  for (size_t pos = 0; pos <= code.size(); ++pos) {
    for (const Replacement& r : all)
      if (r.Offset == pos && r.Length == 0) out += r.ReplacementText;
    for (const Replacement& r : all)
      if (r.Offset == pos && r.Length != 0) {
        out += r.ReplacementText;
        skipUntil = r.end();
      }
    if (pos < code.size() && pos >= skipUntil) out += code[pos];
  }
  return out;
}

// Puts the content where the source manager can read it.
void putContent(const std::string& path, std::string_view content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  fuzzCheck(fd >= 0, "cannot create the content file");
  fuzzCheck(::write(fd, content.data(), content.size()) ==
                static_cast<ssize_t>(content.size()),
            "cannot write the content file");
  ::close(fd);
}

uint32_t offsetFrom(InputReader& in, uint8_t op, size_t contentSize) {
  uint32_t small = in.u16();
  switch (op >> 5) {
    case 0: return 0xffffffffu - (small & 0xff);  // near the largest offset
    case 1: return static_cast<uint32_t>(contentSize) + (small & 3);
    default: return static_cast<uint32_t>(small % (contentSize + 2));
  }
}

uint32_t lengthFrom(InputReader& in, uint8_t op) {
  uint8_t b = in.byte();
  if (op & 0x10) return 0xffffffffu - b;
  return (op & 0x08) ? 0 : b % 16;
}

void checkApplication(std::string_view code,
                      const std::vector<AtomicChange>& changes,
                      const std::vector<Replacement>& modelOrder) {
  quarn::tooling::ApplyChangesSpec spec;
  spec.Cleanup = false;  // cleanup changes text the model does not know of
  spec.Format = quarn::tooling::ApplyChangesSpec::kNone;
  voln::Expected<std::string> applied =
      quarn::tooling::applyAtomicChanges("target.cpp", code, changes, spec);
  std::optional<std::string> expected = applyNaively(code, modelOrder);
  if (!applied) {
    std::string message = voln::toString(applied.takeError());
    fuzzCheck(!expected, "application refused changes the model applies");
    fuzzCheck(message.find("target.cpp") != std::string::npos,
              "application error does not name the file");
    return;
  }
  fuzzCheck(expected.has_value(), "application accepted changes the model refuses");
  fuzzCheck(*applied == *expected, "application result differs from the model");
}

}  // namespace

int fuzzOneInput(const uint8_t* data, size_t size) {
  InputReader in(data, size);
  std::string code(in.bytes(in.u16() % 1024));
  const std::string contentPath = scratchPath("target.cpp");
  putContent(contentPath, code);

  quarn::DiagnosticsEngine diagnostics(
      std::make_shared<quarn::DiagnosticIDs>(),
      std::make_shared<quarn::DiagnosticOptions>());
  quarn::FileManager files;
  quarn::SourceManager sources(diagnostics, files);
  voln::ErrorOr<const quarn::FileEntry*> entry = files.getFile(contentPath);
  fuzzCheck(static_cast<bool>(entry), "cannot look up the content file");
  quarn::SourceLocation start = sources.getLocForStartOfFile(
      sources.getOrCreateFileID(*entry, quarn::SrcMgr::C_User));

  Replacements set;
  SetModel setModel;
  std::vector<AtomicChange> changes{AtomicChange("target.cpp", "a"),
                                    AtomicChange("target.cpp", "b")};
  ChangeModel changeModels[2];

  while (!in.empty()) {
    uint8_t op = in.byte();
    uint32_t offset = offsetFrom(in, op, code.size());
    uint32_t length = lengthFrom(in, op);
    std::string text(in.bytes(in.byte() % 8));
    Replacement r("target.cpp", offset, length, text);

    bool modelAdds = setModel.add(r);
    voln::Error added = set.add(r);
    fuzzCheck(static_cast<bool>(added) != modelAdds,
              "Replacements::add decided otherwise than the rules");
    if (added) {
      std::string message = voln::toString(std::move(added));
      fuzzCheck(message.find("target.cpp") != std::string::npos,
                "refusal does not name the file");
    }

    int which = op & 1;
    bool modelReplaces = changeModels[which].replace(r);
    voln::Error replaced = changes[which].replace(
        sources, start.getLocWithOffset(offset), length, text);
    fuzzCheck(static_cast<bool>(replaced) != modelReplaces,
              "AtomicChange::replace decided otherwise than the rules");
    if (replaced) {
      std::string message = voln::toString(std::move(replaced));
      fuzzCheck(message.rfind("conflicting replacement in target.cpp", 0) == 0,
                "refusal does not name the file");
    }
  }

  std::vector<Replacement> inSet(set.begin(), set.end());
  fuzzCheck(inSet == setModel.sorted(), "the set holds other replacements");
  for (int i = 0; i < 2; ++i)
    fuzzCheck(changes[i].getReplacements() == changeModels[i].applicationOrder(),
              "the change holds other replacements or another order");

  checkApplication(code, {changes[0]}, changeModels[0].applicationOrder());
  // Both changes together: at one offset the first change's insertions come
  // before the second's.
  std::vector<Replacement> both = changeModels[0].accepted;
  both.insert(both.end(), changeModels[1].accepted.begin(),
              changeModels[1].accepted.end());
  checkApplication(code, changes, both);
  ::unlink(contentPath.c_str());
  return 0;
}

}  // namespace patchfold::fuzz
