// The keys that style files hold and the formatter accepts without applying
// them: options for other languages, options that would change more than
// whitespace and include order, and options not (yet) honoured. Each value
// is validated all the same, so that a typo in a style file is caught
// whatever the key.
#ifndef QUARN_FORMAT_STYLE_KEYS_H
#define QUARN_FORMAT_STYLE_KEYS_H

#include <string>
#include <string_view>
#include <vector>

#include "platform/voln/yaml_tree.h"

namespace quarn::format {

struct AcceptedKey;

// The accepted key of that name (exact spelling), or null.
const AcceptedKey* findAcceptedKey(std::string_view name);

// Every accepted key's name, in the order of the table.
std::vector<std::string_view> acceptedKeyNames();

// Where a value broke its key's rule: the node at fault, the option it
// belongs to ("BraceWrapping.AfterClass" inside a map) and what was
// expected there.
struct ValueFault {
  const voln::yaml::Node* At = nullptr;
  std::string Option;
  std::string Expected;
  bool UnknownKey = false;  // At is a key that Option's mapping does not have
};

// Checks `value` against the key's rule; false with `fault` filled when it
// breaks it.
bool checkAcceptedValue(const AcceptedKey& key, std::string_view name,
                        const voln::yaml::Node& value, ValueFault* fault);

}  // namespace quarn::format

#endif  // QUARN_FORMAT_STYLE_KEYS_H
