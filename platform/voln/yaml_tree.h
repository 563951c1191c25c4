// The YAML node tree: what a YAML text parses into, before anything asks for
// keys. Nodes and their decoded scalar texts live in the Stream's arena.
#ifndef VOLN_YAML_TREE_H
#define VOLN_YAML_TREE_H

#include <memory>
#include <string_view>
#include <vector>

#include "platform/voln/error.h"

namespace voln::yaml {

struct Node;

struct KeyValue {
  const Node* Key;
  const Node* Value;
};

// Fields ordered so that no padding comes between them: a large document's
// tree holds millions of nodes.
struct Node {
  enum class Kind : unsigned char { Scalar, Mapping, Sequence };
  // Scalar: the text after quoting, escapes and folding are resolved.
  std::string_view Text;
  // Mapping: entries in document order.
  const KeyValue* Entries = nullptr;
  // Sequence: items in document order.
  const Node* const* Items = nullptr;
  unsigned EntryCount = 0;
  unsigned ItemCount = 0;
  // Where the node starts, 1-based.
  unsigned Line = 0;
  unsigned Column = 0;
  Kind NodeKind = Kind::Scalar;
  // Scalar: written without quotes and not as a block scalar.
  bool Plain = true;
};

// Which reader builds a Stream. The fast path reads the block-style YAML
// that analysers write and hands anything else to libyaml; both build the
// same tree, or fail with the same text. LibyamlOnly is there to compare.
enum class Reader { FastPathFirst, LibyamlOnly };

class Stream {
 public:
  // Parses up to `maxDocuments` documents of `text` (0: all); text after the
  // last of them is not parsed. Malformed YAML, an anchor or an alias, a key
  // that is not a scalar, a key repeated in one mapping or nesting deeper
  // than 1000 levels fails with the text "LINE:COLUMN: MESSAGE" of the first
  // problem.
  static Expected<std::unique_ptr<Stream>> parse(
      std::string_view text, unsigned maxDocuments = 0,
      Reader reader = Reader::FastPathFirst);
  ~Stream();

  // Root nodes, one per document, in order.
  const std::vector<const Node*>& documents() const { return documents_; }

  struct Arena;

 private:
  friend class TreeBuilder;
  Stream();
  std::unique_ptr<Arena> arena_;
  std::vector<const Node*> documents_;
};

}  // namespace voln::yaml

#endif  // VOLN_YAML_TREE_H
