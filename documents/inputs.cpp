#include "documents/inputs.h"

#include <sys/stat.h>

#include "platform/voln/memory_buffer.h"
#include "platform/voln/raw_ostream.h"

namespace patchfold {

std::vector<WalkFailure> collectInputs(const std::vector<std::string>& inputs,
                                       CollectedDocuments& into) {
  std::vector<WalkFailure> failures;
  // One input cannot reach a file twice: the walk enters no directory twice
  // on one descent path and reads each entry once.
  ReadFiles seen;
  ReadFiles* readOnce = inputs.size() > 1 ? &seen : nullptr;
  voln::FileReader reader;
  for (const std::string& input : inputs) {
    struct stat info;
    if (::stat(input.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      if (WalkFailure failure = collectDocuments(input, into, readOnce))
        failures.push_back(std::move(failure));
      continue;
    }
    if (readOnce && !seen.insert({static_cast<uint64_t>(info.st_dev),
                                  static_cast<uint64_t>(info.st_ino)})
                         .second)
      continue;
    voln::ErrorOr<std::string_view> content = reader.read(input);
    if (!content) {
      voln::errs() << "Error reading " << input << ": " << content.getError().message()
                   << "\n";
      continue;
    }
    keepDescriptionFile(input, *content, /*removable=*/true, into);
  }
  return failures;
}

}  // namespace patchfold
