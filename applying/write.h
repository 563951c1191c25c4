// Replaces a target file's content, so that a failure never leaves it
// half-written.
//
// The content goes to a temporary file in the same directory, which takes
// the original's permission bits (and owner, where permitted) and is renamed
// over it. A file with several hard links, or one in a directory that cannot
// take a new file, is rewritten in place instead; should that write fail, the
// old content is put back. A symbolic link is written through to its target
// and stays a link.
#ifndef PATCHFOLD_APPLYING_WRITE_H
#define PATCHFOLD_APPLYING_WRITE_H

#include <string_view>

#include "platform/voln/error.h"

namespace patchfold {

// The error text is "Could not open NAME for writing" when the file cannot be
// opened for writing, else "Could not write NAME: " and the system's message.
voln::Error writeFileContent(std::string_view fileName, std::string_view content);

}  // namespace patchfold

#endif  // PATCHFOLD_APPLYING_WRITE_H
