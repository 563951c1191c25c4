// Replaces a target file's content, so that a failure never leaves it
// half-written and a file changed by someone else is never overwritten.
//
// The content goes to a temporary file in the directory that holds the
// target, which takes the target's owner and group, then its mode bits
// (setuid and setgid included), and is renamed over it. A file with several
// hard links, one whose owner or group a new file cannot be given (another
// user's file), one in a directory that cannot take a new file, or one whose
// directory could not be found (its path, links resolved, is longer than
// PATH_MAX) is rewritten in place instead; should that write fail, the
// old content is put back. A symbolic link is written through to its target
// and stays a link.
#ifndef PATCHFOLD_APPLYING_WRITE_H
#define PATCHFOLD_APPLYING_WRITE_H

#include <string_view>

#include "applying/target_file.h"
#include "platform/voln/error.h"

namespace patchfold {

// Writes `content` as the new content of `target`, which openTargetFile
// opened and read. Immediately before the rename (or the rewrite in place)
// the target must still be the file that was read (isUnchanged); else
// nothing is written and the error is "NAME changed during the run; not
// written". A failed write gives "Could not write NAME: " and the system's
// message, the target left as it was. Allocates nothing between creating
// the temporary file and renaming or removing it.
voln::Error writeFileContent(TargetFile& target, std::string_view content);

// For ending the process at once from any thread: returns when no target is
// part-written any more, and from then on a thread about to begin writing
// one waits until the process ends. Allocates nothing.
void stopWritingTargets();

}  // namespace patchfold

#endif  // PATCHFOLD_APPLYING_WRITE_H
