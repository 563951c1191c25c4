// The YAML reader's fast path: a scanner of its own for the block-style YAML
// that analysers write, and a look at a text's root keys without parsing.
//
// The subset: block mappings and sequences (indentless sequences too), flow
// sequences within one line, plain, single- and double-quoted scalars within
// one line, empty mapping values, comments, "---" and "..." lines; UTF-8 text
// without a byte order mark, LF or CRLF line ends, spaces for indentation.
// Everything else (block scalars, flow mappings, anchors, aliases, tags,
// directives, multi-line scalars, tabs, unusual indentation, bytes that are no
// UTF-8 text) is left to libyaml.
#ifndef VOLN_YAML_SCANNER_H
#define VOLN_YAML_SCANNER_H

#include <string_view>

#include "platform/voln/yaml_tree_builder.h"

namespace voln::yaml {

// Feeds `builder` the events of up to `maxDocuments` documents of `text`
// (0: all) and returns true when the text keeps to the subset and the
// builder took every event: the tree is then the one libyaml's events build,
// node positions included. Returns false as soon as anything lies outside the
// subset, is malformed, or the builder refuses it; the builder is spent then,
// and the caller parses the text anew with libyaml, so that the verdict on
// every text, and the text of every failure, is libyaml's.
bool scanBlockDocuments(std::string_view text, unsigned maxDocuments,
                        TreeBuilder& builder);

// Takes the fast path's events as they come, for a reader that needs no
// tree. Each method returns false to stop the scan. A scalar's `text` lives
// only for the call; positions are 1-based, as the tree's.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual bool onDocumentStart(TextPosition at) = 0;
  virtual bool onDocumentEnd() = 0;
  virtual bool onScalar(std::string_view text, bool plain, TextPosition at) = 0;
  virtual bool onMappingStart(TextPosition at) = 0;
  virtual bool onMappingEnd() = 0;
  virtual bool onSequenceStart(TextPosition at) = 0;
  virtual bool onSequenceEnd() = 0;
};

// The same scan feeding `sink`: true when the text keeps to the subset and
// the sink took every event. The events are those the tree would be built
// from; the keys of every mapping are scalars and the events nest, but a key
// repeated in one mapping, which fails the tree, is passed on like any other.
// The scan recurses once per level of nesting and, unlike the tree, sets no
// limit of its own: the sink must refuse nesting deeper than it can use.
bool scanBlockDocuments(std::string_view text, unsigned maxDocuments,
                        EventSink& sink);

// False only when the first document of `text` cannot be a mapping with the
// key `key` at its root, whatever else the text holds (if it parses at all),
// so that decoding it with `key` required must fail. Looks at the first
// character of every line, nothing more: true means "parse to find out".
bool rootMayHoldKey(std::string_view text, std::string_view key);

// Whether a line of `text` past its first byte starts with a document marker
// ("---" or "..."): a line feed followed by one of them, wherever it stands.
bool laterLineStartsMarker(std::string_view text);

}  // namespace voln::yaml

#endif  // VOLN_YAML_SCANNER_H
