// YAML reading for the description documents.
//
// Input parses its text into a node tree (first document only) held in an
// arena that lives as long as the Input, then serves the tree through the
// mapping interface IO, the way decoding functions ask for it: by key, by
// sequence index, by enumeration name, by scalar text. The first problem
// found (malformed YAML, a missing required key, a node of the wrong kind, a
// repeated key, an anchor or alias, a scalar conversion's error) is recorded
// and later questions are answered as if the node were absent; error()
// reports it. Parser messages go to the handler given at construction only.
#ifndef VOLN_YAML_H
#define VOLN_YAML_H

#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/voln/yaml_tree.h"

namespace voln::yaml {

using StringRef = std::string_view;

enum class QuotingType { None, Single, Double };

// The mapping interface the decoding functions are written against.
class IO {
 public:
  virtual ~IO() = default;

  // False for a reader. Nothing asks yet: every decoding function only reads.
  virtual bool outputting() const = 0;

  virtual void beginMapping() = 0;
  virtual void endMapping() = 0;
  // Makes the value of `key` in the current mapping current and returns true
  // when the key is present. A missing required key records an error.
  virtual bool preflightKey(const char* key, bool required, bool sameAsDefault,
                            bool& useDefault, void*& saveInfo) = 0;
  virtual void postflightKey(void* saveInfo) = 0;

  virtual bool skipsEmptySequences() const = 0;
  // Number of entries of the current sequence (0 and an error if the current
  // node is not a sequence).
  virtual unsigned beginSequence() = 0;
  virtual bool preflightElement(unsigned index, void*& saveInfo) = 0;
  virtual void postflightElement(void* saveInfo) = 0;
  virtual void endSequence() = 0;

  virtual void beginEnumeration() = 0;
  virtual bool matchEnumerationName(const char* name, bool isDefault) = 0;
  virtual void endEnumeration() = 0;

  // The current scalar's decoded text; valid while the reader lives.
  virtual void scalarText(StringRef& text, QuotingType quoting) = 0;
  virtual void recordError(std::string_view message) = 0;

  void* getContext() const { return context_; }
  void setContext(void* context) { context_ = context; }

 private:
  void* context_ = nullptr;
};

// Receives the parser's diagnostic messages.
using DiagnosticHandler = void (*)(std::string_view message, void* context);

class Input : public IO {
 public:
  // `text` must outlive the Input only until the constructor returns: the
  // tree keeps its own copy of every scalar. `reader` chooses the parser.
  Input(StringRef text, void* context = nullptr,
        DiagnosticHandler handler = nullptr, void* handlerContext = nullptr,
        Reader reader = Reader::FastPathFirst);
  ~Input() override;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Selects the first document; false when the text holds none.
  bool setCurrentDocument();
  // The recorded error, or 0.
  std::error_code error() const;

  bool outputting() const override { return false; }
  void beginMapping() override;
  void endMapping() override;
  bool preflightKey(const char* key, bool required, bool sameAsDefault,
                    bool& useDefault, void*& saveInfo) override;
  void postflightKey(void* saveInfo) override;
  bool skipsEmptySequences() const override { return false; }
  unsigned beginSequence() override;
  bool preflightElement(unsigned index, void*& saveInfo) override;
  void postflightElement(void* saveInfo) override;
  void endSequence() override;
  void beginEnumeration() override;
  bool matchEnumerationName(const char* name, bool isDefault) override;
  void endEnumeration() override;
  void scalarText(StringRef& text, QuotingType quoting) override;
  void recordError(std::string_view message) override;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Scalar conversions: return an empty text on success, else an error text.
template <typename T>
struct ScalarTraits;

template <>
struct ScalarTraits<unsigned> {
  static StringRef input(StringRef text, void* context, unsigned& value);
};

template <>
struct ScalarTraits<std::string> {
  static StringRef input(StringRef text, void* context, std::string& value);
};

}  // namespace voln::yaml

#endif  // VOLN_YAML_H
