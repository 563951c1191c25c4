// The inputs of a run: directories to walk and description files named
// directly.
#ifndef PATCHFOLD_DOCUMENTS_INPUTS_H
#define PATCHFOLD_DOCUMENTS_INPUTS_H

#include <string>
#include <vector>

#include "documents/collect.h"

namespace patchfold {

// Collects from every input, in order. A directory (links followed) is
// walked as collectDocuments walks it. A regular file is a description file
// whatever its name ends in: read ("Error reading NAME: REASON" when it
// cannot be), decoded and, when a document was decoded from it, removable.
// Anything else is walked too, and fails as that walk does. A file reached
// more than once (named and also below a root, below two roots, named twice)
// is read once, where it is first reached. Returns the walks that failed,
// one per input, in input order; the other inputs are still collected.
// Files are decoded on `threads` threads while the walk goes on; the
// collection and the messages are those of one thread.
std::vector<WalkFailure> collectInputs(const std::vector<std::string>& inputs,
                                       CollectedDocuments& into, unsigned threads = 1);

}  // namespace patchfold

#endif  // PATCHFOLD_DOCUMENTS_INPUTS_H
