#include "documents/inputs.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "documents/decode_queue.h"
#include "platform/voln/memory_buffer.h"
#include "platform/voln/raw_ostream.h"

namespace patchfold {

std::vector<WalkFailure> collectInputs(const std::vector<std::string>& inputs,
                                       CollectedDocuments& into, unsigned threads) {
  std::vector<WalkFailure> failures;
  // One input cannot reach a file twice: the walk enters no directory twice
  // on one descent path and reads each entry once.
  ReadFiles seen;
  ReadFiles* readOnce = inputs.size() > 1 ? &seen : nullptr;
  DecodeQueue queue(threads, into);
  for (const std::string& input : inputs) {
    struct stat info;
    if (::stat(input.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      if (WalkFailure failure = collectDocuments(input, into, readOnce, &queue))
        failures.push_back(std::move(failure));
      continue;
    }
    if (readOnce && !seen.insert({static_cast<uint64_t>(info.st_dev),
                                  static_cast<uint64_t>(info.st_ino)})
                         .second)
      continue;
    queue.read(AT_FDCWD, input.c_str(), input, /*removable=*/true);
  }
  queue.finish();
  return failures;
}

}  // namespace patchfold
