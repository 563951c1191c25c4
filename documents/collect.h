// Finds the description files below a search root and decodes them.
//
// One walk, depth first (links followed; names beginning with "." are
// neither examined nor entered; a directory already on the current descent
// path is not entered again). Every file whose name ends in ".yaml" is read
// once and decoded as both kinds of document (description_file.h); the
// documents are appended in walk order. An unreadable file (a directory, a
// FIFO, no permission, too large for memory) is reported ("Error reading
// NAME: REASON") and skipped; one that decodes as neither kind is skipped
// silently.
#ifndef PATCHFOLD_DOCUMENTS_COLLECT_H
#define PATCHFOLD_DOCUMENTS_COLLECT_H

#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "documents/description_file.h"
#include "documents/records.h"
#include "platform/voln/file_version.h"
#include "platform/voln/fs.h"

namespace patchfold {

struct CollectedDocuments {
  std::vector<ReplacementsDocument> Replacements;
  std::vector<DiagnosticsDocument> Diagnostics;
  // The files that at least one document was decoded from, in walk order,
  // apart from those reached through a link to a directory outside the
  // search root: the files a run may remove. Nothing else is listed, so
  // nothing else is ever removed. Each with the version that was read, so
  // that one rewritten since is not removed unapplied.
  std::vector<voln::sys::PathVersion> RemovableFiles;
  size_t DescriptionFilesRead = 0;  // ".yaml" files whose content was read
};

// Frees the documents' records, on `threads` threads, keeping the rest of
// the collection: for once they are merged, since the merged changes hold
// copies of what they need (the strings stay, in the run's arenas).
void releaseRecords(CollectedDocuments& documents, unsigned threads);

// Why the walk stopped: a directory (the search root, or one below it) that
// could not be opened or listed. Its description files were not all read, so
// the documents are not the tree's.
struct WalkFailure {
  std::error_code Error;
  std::string Directory;  // the root as given, or the path the walk formed
  explicit operator bool() const { return static_cast<bool>(Error); }
};

// Description files already read, by identity (links followed).
using ReadFiles =
    std::unordered_set<voln::sys::fs::UniqueID, voln::sys::fs::UniqueIDHash>;

class DecodeQueue;

// With `readOnce`, a file in it is passed over, and every file read is added.
// With `queue` the files read are handed to it, to be decoded on its threads
// into its collection (`into` is then unused); without, they are decoded on
// the calling thread into `into`.
WalkFailure collectDocuments(std::string_view searchRoot,
                             CollectedDocuments& into, ReadFiles* readOnce = nullptr,
                             DecodeQueue* queue = nullptr);

// Keeps the documents decoded from the description file `path`, as the walk
// does for each file it reads: their messages are printed and they join the
// collection; `removable`: the file may be removed, unless it is no longer
// `version`.
void keepDecodedFile(const std::string& path, const voln::sys::FileVersion& version,
                     DecodedDocuments decoded, bool removable, CollectedDocuments& into);

}  // namespace patchfold

#endif  // PATCHFOLD_DOCUMENTS_COLLECT_H
