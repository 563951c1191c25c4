#include "merging/gather.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/voln/bytes.h"
#include "platform/voln/hashing.h"
#include "platform/voln/path.h"
#include "platform/voln/raw_ostream.h"

namespace patchfold {

namespace {

// A replacement as its file sees it: the path text does not take part, the
// file is already identified by its entry.
struct ReplacementKey {
  const quarn::FileEntry* File;
  uint32_t Offset;
  uint32_t Length;
  voln::RunString Text;
};

// Mixed down to the low bits, which pick the slot: many replacements differ
// only in their offset.
size_t hashOf(const ReplacementKey& key) {
  uint64_t text = std::hash<std::string_view>()(key.Text.view());
  return static_cast<size_t>(
      voln::hashCombine(text ^ reinterpret_cast<uintptr_t>(key.File),
                        uint64_t(key.Offset) << 32 | key.Length));
}

// The document that first supplied each replacement (documents numbered
// from 1): an open-addressing table of half a cache line a slot, with part
// of each hash kept beside its key, since every replacement of every
// document is looked up once and most are repeats. A large table
// misses the cache at almost every lookup, so keys are looked up a few
// lookups after they are handed in (in the order they were), their slots
// fetched meanwhile.
class FirstSuppliers {
 public:
  // A replacement handed in, and what to do with it once looked up.
  struct Pending {
    ReplacementKey Key{};
    uint32_t Owner = 0;
    size_t Hash = 0;
    const Replacement* R = nullptr;
    uint32_t Fix = 0;
    std::vector<GatheredReplacement>* List = nullptr;
    // Whether p.Owner supplied the key first, when already known (1 or 0);
    // -1: to be looked up here.
    int8_t Known = -1;
  };

  // Hands in `p` (its Hash unset); `done(first, p)` is called for it, with
  // `first` whether p.Owner is the document that supplied p.Key first, in
  // the order they were handed in, by this call or by flush.
  template <typename Done>
  void add(const Pending& p, Done&& done) {
    Pending& next = pending_[(first_ + count_) % kAhead];
    next = p;
    if (p.Known < 0) next.Hash = hashOf(p.Key);
    if (p.Known < 0 && !slots_.empty()) {
      const char* slot = reinterpret_cast<const char*>(
          &slots_[next.Hash & (slots_.size() - 1)]);
      __builtin_prefetch(slot);
      __builtin_prefetch(slot + sizeof(Slot) - 1);
    }
    if (++count_ < kAhead) return;
    Pending& oldest = pending_[first_];
    first_ = (first_ + 1) % kAhead;
    --count_;
    done(answer(oldest), oldest);
  }

  // Whether no key waits to be looked up.
  bool idle() const { return count_ == 0; }

  // Looks up every key still pending.
  template <typename Done>
  void flush(Done&& done) {
    for (; count_ > 0; --count_) {
      Pending& oldest = pending_[first_];
      first_ = (first_ + 1) % kAhead;
      done(answer(oldest), oldest);
    }
  }

 private:
  // Lookups in flight: about what hides a miss without evicting the slots
  // fetched.
  static constexpr size_t kAhead = 16;

  struct Slot {
    const quarn::FileEntry* File = nullptr;
    voln::RunString Text;
    uint32_t Offset = 0;
    uint32_t Length = 0;
    uint32_t Owner = 0;  // 0: free
    uint32_t Hash = 0;   // the hash's low bits, which pick the slot
  };
  static_assert(sizeof(Slot) == 32);

  bool answer(const Pending& p) {
    return p.Known >= 0 ? p.Known == 1 : supplierOf(p) == p.Owner;
  }

  uint32_t supplierOf(const Pending& p) {
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    size_t mask = slots_.size() - 1;
    auto hash = static_cast<uint32_t>(p.Hash);
    const ReplacementKey& key = p.Key;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (!slot.Owner) {
        slot = {key.File, key.Text, key.Offset, key.Length, p.Owner, hash};
        ++size_;
        return p.Owner;
      }
      if (slot.Hash == hash && slot.File == key.File && slot.Offset == key.Offset &&
          slot.Length == key.Length && voln::sameBytes(slot.Text.view(), key.Text.view()))
        return slot.Owner;
    }
  }

  void grow() {
    std::vector<Slot> old(std::max<size_t>(64, slots_.size() * 2));
    old.swap(slots_);
    size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (!slot.Owner) continue;
      size_t i = slot.Hash & mask;
      while (slots_[i].Owner) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  size_t size_ = 0;
  Pending pending_[kAhead];
  size_t first_ = 0;
  size_t count_ = 0;
};

// A list of a file's replacements that has grown large takes room at once
// for as many again as the document adding to it holds: a vector that
// doubles faults in fresh pages for twice its final size and copies what it
// held at every step, and fresh pages cost more than the gathering itself.
// Room left unused is never touched. Small lists (most files) grow as usual.
template <typename T>
void makeRoom(std::vector<T>& list, size_t documentSize) {
  constexpr size_t kLarge = 4096;
  if (list.size() == kLarge && list.capacity() < kLarge + documentSize)
    list.reserve(kLarge + documentSize);
}

// The first suppliers of one file's replacements that came in order of
// offset and length, kept in that order. Analysers report a file's changes
// as the file reads, and every unit that includes a header repeats its
// fixes in that order: each lookup then goes on a step or two from where
// the last one ended, reading memory in order, where a hash table misses
// the cache at almost every lookup. A replacement that comes out of order,
// or a ninth at one offset and length, is not held here but in the table.
// Since what is held here only grows at its end, a replacement sent to the
// table once is sent there every time.
class OrderedSuppliers {
 public:
  // The number of the document that supplied `key` first, when held here;
  // else, when `key` may be held here, holds it as `owner`'s and returns
  // `owner`; else 0. `documentSize`: how many fixes that document holds.
  uint32_t supplierOf(const ReplacementKey& key, uint32_t owner, size_t documentSize) {
    size_t at = groupOf(key.Offset, key.Length);
    size_t end = at;
    for (; end < entries_.size() && entries_[end].Offset == key.Offset &&
           entries_[end].Length == key.Length;
         ++end)
      if (voln::sameBytes(entries_[end].Text.view(), key.Text.view()))
        return entries_[end].Owner;
    if (end != entries_.size() || end - at >= kGroup) return 0;
    makeRoom(entries_, documentSize);
    entries_.push_back({key.Offset, key.Length, owner, key.Text});
    return owner;
  }

 private:
  static constexpr size_t kGroup = 8;

  struct Entry {
    uint32_t Offset;
    uint32_t Length;
    uint32_t Owner;
    voln::RunString Text;
  };

  static bool before(const Entry& e, uint32_t offset, uint32_t length) {
    return e.Offset != offset ? e.Offset < offset : e.Length < length;
  }

  // The first entry not before (offset, length), searched from the last
  // answer forward in steps of doubling length, or from the start when it
  // lies behind.
  size_t groupOf(uint32_t offset, uint32_t length) {
    size_t n = entries_.size();
    size_t low = cursor_ <= n ? cursor_ : n;
    if (low > 0 && !before(entries_[low - 1], offset, length)) low = 0;
    size_t step = 1;
    while (low + step <= n && before(entries_[low + step - 1], offset, length)) {
      low += step;
      step *= 2;
    }
    size_t high = std::min(n, low + step - 1);
    while (low < high) {
      size_t mid = low + (high - low) / 2;
      if (before(entries_[mid], offset, length))
        low = mid + 1;
      else
        high = mid;
    }
    cursor_ = low;
    return low;
  }

  std::vector<Entry> entries_;
  size_t cursor_ = 0;
};

class Gatherer {
 public:
  Gatherer(quarn::FileManager& files, GatherDetails* details)
      : files_(files), details_(details) {}

  // Adds `r` of fix `fix` from `owner` (document number `ownerNumber`, from
  // 1) unless another document supplied it first.
  void add(const Replacement& r, uint32_t fix, const void* owner, uint32_t ownerNumber,
           size_t documentSize, const std::string* descriptionFile,
           const voln::RunString* buildDir) {
    ++supplied_;
    // Runs of replacements name one file the same way: the last lookup's
    // answer stands for the next, as the file manager's cache would give it.
    bool sameAsLast = last_.Path && *last_.Path == r.FilePath &&
                      (last_.BuildDir == nullptr) == (buildDir == nullptr) &&
                      (!buildDir || *last_.BuildDir == *buildDir);
    if (!sameAsLast) {
      last_ = {&r.FilePath, buildDir, lookUp(r.FilePath, buildDir), nullptr, nullptr};
      if (last_.File) {
        last_.List = &result_[last_.File];
        last_.State = &states_[last_.File];
      }
    } else {
      // The same text held elsewhere (another thread's arena): the next
      // replacements, whose strings share this one's, compare by pointer.
      last_.Path = &r.FilePath;
      last_.BuildDir = buildDir;
    }
    if (!last_.File) return;
    // Each document's replacements come together: a file was named by this
    // document before when it was named by it last.
    if (details_ && last_.State->NamedBy != owner) {
      last_.State->NamedBy = owner;
      details_->Named.emplace_back(last_.File, descriptionFile);
    }
    ReplacementKey key{last_.File, r.Offset, r.Length, r.ReplacementText};
    uint32_t supplier = last_.State->Ordered.supplierOf(key, ownerNumber, documentSize);
    makeRoom(*last_.List, documentSize);
    int8_t known = supplier == 0 ? -1 : supplier == ownerNumber ? 1 : 0;
    // Through the table's queue either way, so that the lists keep the
    // order the replacements came in; settled at once when none waits there.
    if (known >= 0 && suppliers_.idle()) {
      if (known)
        last_.List->push_back({&r, fix});
      else
        ++duplicates_;
      return;
    }
    suppliers_.add({key, ownerNumber, 0, &r, fix, last_.List, known},
                   [this](bool first, const auto& p) { settle(first, p); });
  }

  // Each list is in the order its replacements were supplied; sorting it by
  // offset, insertions before the range replaced at theirs, keeps that
  // order among insertions at one offset, as their analysers meant them.
  ReplacementsByFile finish() {
    suppliers_.flush([this](bool first, const auto& p) { settle(first, p); });
    if (details_) {
      details_->Supplied = supplied_;
      details_->Duplicates = duplicates_;
    }
    auto before = [](const GatheredReplacement& a, const GatheredReplacement& b) {
      if (a.R->Offset != b.R->Offset) return a.R->Offset < b.R->Offset;
      return a.R->Length == 0 && b.R->Length != 0;
    };
    // Analysers report a file's changes in order, so most lists need no
    // sort.
    for (auto& [file, list] : result_)
      if (!std::is_sorted(list.begin(), list.end(), before))
        std::stable_sort(list.begin(), list.end(), before);
    return std::move(result_);
  }

 private:
  // Keeps a replacement that no other document supplied first.
  void settle(bool first, const FirstSuppliers::Pending& p) {
    if (first)
      p.List->push_back({p.R, p.Fix});
    else
      ++duplicates_;
  }

  const quarn::FileEntry* lookUp(std::string_view path,
                                 const voln::RunString* buildDir) {
    // The system would take the name as ending at a NUL byte, and so find
    // another file; such a path names none, and such a build directory
    // none that a relative path could lie in.
    bool named = path.find('\0') == std::string_view::npos &&
                 (!buildDir || voln::sys::path::is_absolute(path) ||
                  buildDir->view().find('\0') == std::string_view::npos);
    if (!named) {
      reportMissing(path);
      return nullptr;
    }
    std::string& workingDir = files_.getFileSystemOpts().WorkingDir;
    std::string kept;
    if (buildDir) {
      kept.swap(workingDir);
      workingDir = buildDir->view();
    }
    auto file = files_.getFile(path, /*openFile=*/false, /*cacheFailure=*/true);
    if (buildDir) workingDir.swap(kept);
    if (file) return *file;
    reportMissing(path);
    return nullptr;
  }

  // Once per path text. A NUL byte is shown as \0, and then a backslash as
  // \\, so that the text stays unambiguous; other paths are shown as they
  // are.
  void reportMissing(std::string_view path) {
    if (!reported_.insert(path).second) return;
    voln::raw_ostream& out = voln::errs() << "Described file '";
    if (path.find('\0') == std::string_view::npos) {
      out << path;
    } else {
      for (char c : path) {
        if (c == '\0')
          out << "\\0";
        else if (c == '\\')
          out << "\\\\";
        else
          out << c;
      }
    }
    out << "' doesn't exist. Ignoring...\n";
  }

  // What gathering keeps per target file.
  struct FileState {
    OrderedSuppliers Ordered;
    const void* NamedBy = nullptr;  // the last document that named it
  };

  struct LastLookup {
    const voln::RunString* Path = nullptr;
    const voln::RunString* BuildDir = nullptr;
    const quarn::FileEntry* File = nullptr;
    std::vector<GatheredReplacement>* List = nullptr;
    FileState* State = nullptr;
  };

  quarn::FileManager& files_;
  GatherDetails* details_;
  size_t supplied_ = 0;
  size_t duplicates_ = 0;
  ReplacementsByFile result_;
  std::unordered_map<const quarn::FileEntry*, FileState> states_;
  LastLookup last_;
  FirstSuppliers suppliers_;
  std::unordered_set<std::string_view> reported_;
};

// The fixes a document holds, at most: its replacements, or its diagnostics.
size_t fixesIn(const ReplacementsDocument& doc) { return doc.Replacements.size(); }
size_t fixesIn(const DiagnosticsDocument& doc) { return doc.Diagnostics.size(); }

// Calls `visit(number, origin, document, replacement, diagnostic, chosen)`
// for every fix in merge order: the replacement of a replacements document,
// or a diagnostic and the fix chosen of it (selectFirstFix). Gathering and
// the fix list number fixes through it alike.
template <typename Visit>
void forEachFix(const std::vector<ReplacementsDocument>& replacementsDocuments,
                const std::vector<DiagnosticsDocument>& diagnosticsDocuments,
                Visit&& visit) {
  uint32_t number = 0;
  for (const ReplacementsDocument& doc : replacementsDocuments) {
    uint32_t index = 0;
    for (const Replacement& r : doc.Replacements)
      visit(number++, FixOrigin{&doc.DescriptionFile, nullptr, ++index}, doc, &r,
            static_cast<const Diagnostic*>(nullptr),
            static_cast<const quarn::tooling::FixMap*>(nullptr));
  }
  for (const DiagnosticsDocument& doc : diagnosticsDocuments) {
    uint32_t index = 0;
    for (const Diagnostic& diagnostic : doc.Diagnostics) {
      ++index;
      const quarn::tooling::FixMap* chosen = quarn::tooling::selectFirstFix(diagnostic);
      if (!chosen) continue;
      visit(number++, FixOrigin{&doc.DescriptionFile, &diagnostic.DiagnosticName, index},
            doc, static_cast<const Replacement*>(nullptr), &diagnostic, chosen);
    }
  }
}

}  // namespace

std::vector<FixOrigin> listFixes(
    const std::vector<ReplacementsDocument>& replacementsDocuments,
    const std::vector<DiagnosticsDocument>& diagnosticsDocuments) {
  std::vector<FixOrigin> fixes;
  forEachFix(replacementsDocuments, diagnosticsDocuments,
             [&](uint32_t, const FixOrigin& origin, const auto&, const Replacement*,
                 const Diagnostic*, const quarn::tooling::FixMap*) {
               fixes.push_back(origin);
             });
  return fixes;
}

ReplacementsByFile gatherReplacementsByFile(
    const std::vector<ReplacementsDocument>& replacementsDocuments,
    const std::vector<DiagnosticsDocument>& diagnosticsDocuments,
    quarn::SourceManager& sourceManager, GatherDetails* details,
    const std::vector<bool>* leftOut) {
  Gatherer gatherer(sourceManager.getFileManager(), details);
  const void* lastDocument = nullptr;
  uint32_t documentNumber = 0;
  // Every fix is numbered, left out or not, so that the numbers stay the
  // same however many are left out.
  forEachFix(replacementsDocuments, diagnosticsDocuments,
             [&](uint32_t number, const FixOrigin&, const auto& doc, const Replacement* r,
                 const Diagnostic* diagnostic, const quarn::tooling::FixMap* chosen) {
               if (leftOut && number < leftOut->size() && (*leftOut)[number]) return;
               if (&doc != lastDocument) {
                 lastDocument = &doc;
                 ++documentNumber;
               }
               if (r) {
                 gatherer.add(*r, number, &doc, documentNumber, fixesIn(doc),
                              &doc.DescriptionFile, nullptr);
                 return;
               }
               for (const auto& [path, replacements] : *chosen)
                 for (const Replacement& each : replacements)
                   gatherer.add(each, number, &doc, documentNumber, fixesIn(doc),
                                &doc.DescriptionFile, &diagnostic->BuildDirectory);
             });
  return gatherer.finish();
}

}  // namespace patchfold
