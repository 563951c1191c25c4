// Turns a producer's parse events into a Stream's node tree.
//
// A producer (the libyaml event loop, or any scanner that reports the same
// events) calls the on* methods in document order. Nodes, entry and item
// arrays and scalar texts go to the Stream's arena; children of open
// containers wait on one reused stack and are copied into the arena when
// their container ends, so building costs no heap allocation per node and no
// recursion, however deep the nesting.
//
// The builder refuses what the tree cannot hold: a key that is not a scalar,
// a key repeated in one mapping, containers nested deeper than
// kMaxNestingDepth, and events that do not nest. Every on*
// method returns false once the builder has failed; failure() then holds the
// first problem as "LINE:COLUMN: MESSAGE" and the producer should stop.
#ifndef VOLN_YAML_TREE_BUILDER_H
#define VOLN_YAML_TREE_BUILDER_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/voln/yaml_tree.h"

namespace voln::yaml {

// 1-based.
struct TextPosition {
  unsigned Line = 1;
  unsigned Column = 1;
};

class TreeBuilder {
 public:
  // Far beyond any description document. The limit also bounds the cost of
  // producers whose work per token grows with the nesting depth (libyaml's
  // scanner revisits every open flow level on each token), and keeping it in
  // the builder gives every producer the same verdict.
  static constexpr unsigned kMaxNestingDepth = 1000;

  // `textSize` sizes the arena's first block; it need not be exact.
  explicit TreeBuilder(std::size_t textSize);
  ~TreeBuilder();
  TreeBuilder(const TreeBuilder&) = delete;
  TreeBuilder& operator=(const TreeBuilder&) = delete;

  bool onDocumentStart(TextPosition at);
  bool onDocumentEnd();
  // `text` is copied; it need only live for the call.
  bool onScalar(std::string_view text, bool plain, TextPosition at);
  bool onMappingStart(TextPosition at);
  bool onMappingEnd();
  bool onSequenceStart(TextPosition at);
  bool onSequenceEnd();

  // Records a problem the producer found itself; the first problem wins.
  void fail(TextPosition at, std::string_view message);
  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }

  unsigned documentCount() const;
  // The documents completed so far. Call once; the builder is spent after.
  std::unique_ptr<Stream> finish();

 private:
  struct OpenContainer {
    Node* Container;
    std::size_t FirstChild;  // index into children_
  };

  Node* newNode(Node::Kind kind, TextPosition at);
  bool openContainer(Node::Kind kind, TextPosition at);
  bool addChild(const Node* child);
  bool checkRepeatedKeys(std::size_t firstChild);

  std::unique_ptr<Stream> stream_;
  Stream::Arena* arena_;
  std::vector<OpenContainer> open_;
  std::vector<const Node*> children_;
  // Scratch for finding repeated keys in large mappings: text, entry index.
  std::vector<std::pair<std::string_view, std::size_t>> keyScratch_;
  bool inDocument_ = false;
  TextPosition documentStart_;
  const Node* root_ = nullptr;
  std::string failure_;
};

}  // namespace voln::yaml

#endif  // VOLN_YAML_TREE_BUILDER_H
