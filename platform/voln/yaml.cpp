#include "platform/voln/yaml.h"

#include <cstdint>
#include <vector>

#include "platform/voln/error.h"
#include "platform/voln/yaml_tree.h"

namespace voln::yaml {

// The reader walks the tree with an explicit stack of current nodes: a
// preflight pushes the node it makes current, the matching postflight pops
// back to the depth it had. An empty stack means no document is selected.
struct Input::State {
  struct Frame {
    const Node* node;
    // Where the next key search in `node` starts. Decoders ask for keys in
    // the order documents write them, so a search starting after the
    // previous hit usually succeeds at once.
    unsigned nextKey;
  };
  std::unique_ptr<Stream> stream;
  std::vector<Frame> current;
  bool failed = false;
  DiagnosticHandler handler = nullptr;
  void* handlerContext = nullptr;

  const Node* top() const { return current.empty() ? nullptr : current.back().node; }

  // Records a problem with the position of `at`, if known. Every problem
  // reaches the handler; the first one already makes the document fail.
  void fail(const Node* at, std::string_view message) {
    failed = true;
    if (!handler) return;
    if (!at) {
      handler(message, handlerContext);
      return;
    }
    std::string text = std::to_string(at->Line) + ":" +
                       std::to_string(at->Column) + ": ";
    text += message;
    handler(text, handlerContext);
  }

  // The token a preflight hands out: the depth to return to, plus one so
  // that a null token (nothing was pushed) stays distinct from depth 0.
  void* push(const Node* node) {
    void* token = reinterpret_cast<void*>(
        static_cast<std::uintptr_t>(current.size() + 1));
    current.push_back({node, 0});
    return token;
  }

  void popTo(void* token) {
    if (!token) return;
    std::size_t depth = reinterpret_cast<std::uintptr_t>(token) - 1;
    if (depth < current.size()) current.resize(depth);
  }

  // Reports a node of the wrong kind; a missing node was reported already
  // (a failed parse, or no document selected).
  void wrongKind(const Node* at, std::string_view expected) {
    if (!at && failed) return;
    if (!at) {
      fail(nullptr, "no YAML document is selected");
      return;
    }
    fail(at, std::string("expected ") + std::string(expected));
  }
};

Input::Input(StringRef text, void* context, DiagnosticHandler handler,
             void* handlerContext, Reader reader)
    : state_(std::make_unique<State>()) {
  setContext(context);
  state_->handler = handler;
  state_->handlerContext = handlerContext;
  Expected<std::unique_ptr<Stream>> parsed = Stream::parse(text, 1, reader);
  if (parsed)
    state_->stream = std::move(*parsed);
  else
    state_->fail(nullptr, toString(parsed.takeError()));
}

Input::~Input() = default;

bool Input::setCurrentDocument() {
  state_->current.clear();
  if (!state_->stream || state_->stream->documents().empty()) return false;
  state_->push(state_->stream->documents().front());
  return true;
}

std::error_code Input::error() const {
  if (!state_->failed) return std::error_code();
  return std::make_error_code(std::errc::invalid_argument);
}

void Input::beginMapping() {
  const Node* node = state_->top();
  if (!node || node->NodeKind != Node::Kind::Mapping)
    state_->wrongKind(node, "a mapping");
}

void Input::endMapping() {}

bool Input::preflightKey(const char* key, bool required, bool /*sameAsDefault*/,
                         bool& useDefault, void*& saveInfo) {
  saveInfo = nullptr;
  useDefault = false;
  const Node* node = state_->top();
  if (node && node->NodeKind == Node::Kind::Mapping) {
    std::string_view wanted(key);
    // Keys are unique within a mapping, so where the search starts does not
    // change what it finds.
    unsigned& start = state_->current.back().nextKey;
    unsigned count = node->EntryCount;
    for (unsigned n = 0, i = start < count ? start : 0; n < count; ++n) {
      const KeyValue& entry = node->Entries[i];
      if (entry.Key->Text == wanted) {
        start = i + 1;
        saveInfo = state_->push(entry.Value);
        return true;
      }
      if (++i == count) i = 0;
    }
  }
  useDefault = true;
  if (required)
    state_->fail(node, "missing required key '" + std::string(key) + "'");
  return false;
}

void Input::postflightKey(void* saveInfo) { state_->popTo(saveInfo); }

unsigned Input::beginSequence() {
  const Node* node = state_->top();
  if (node && node->NodeKind == Node::Kind::Sequence) return node->ItemCount;
  state_->wrongKind(node, "a sequence");
  return 0;
}

bool Input::preflightElement(unsigned index, void*& saveInfo) {
  saveInfo = nullptr;
  const Node* node = state_->top();
  if (!node || node->NodeKind != Node::Kind::Sequence ||
      index >= node->ItemCount)
    return false;
  saveInfo = state_->push(node->Items[index]);
  return true;
}

void Input::postflightElement(void* saveInfo) { state_->popTo(saveInfo); }

void Input::endSequence() {}

void Input::beginEnumeration() {
  const Node* node = state_->top();
  if (!node || node->NodeKind != Node::Kind::Scalar)
    state_->wrongKind(node, "a scalar");
}

bool Input::matchEnumerationName(const char* name, bool /*isDefault*/) {
  const Node* node = state_->top();
  return node && node->NodeKind == Node::Kind::Scalar &&
         node->Text == std::string_view(name);
}

// A value that matches none of the names leaves the field as it was; that
// is the caller's default, not a failure.
void Input::endEnumeration() {}

void Input::scalarText(StringRef& text, QuotingType /*quoting*/) {
  const Node* node = state_->top();
  if (node && node->NodeKind == Node::Kind::Scalar) {
    text = node->Text;
    return;
  }
  text = StringRef();
  state_->wrongKind(node, "a scalar");
}

void Input::recordError(std::string_view message) {
  state_->fail(state_->top(), message);
}

StringRef ScalarTraits<unsigned>::input(StringRef text, void* /*context*/,
                                        unsigned& value) {
  if (text.empty()) return "invalid number: empty";
  std::uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return "invalid number";
    result = result * 10 + static_cast<unsigned>(c - '0');
    if (result > 0xFFFFFFFFu) return "out of range";
  }
  value = static_cast<unsigned>(result);
  return StringRef();
}

StringRef ScalarTraits<std::string>::input(StringRef text, void* /*context*/,
                                           std::string& value) {
  // Built at its exact size: assign() rounds a short string's capacity up.
  value = std::string(text);
  return StringRef();
}

}  // namespace voln::yaml
