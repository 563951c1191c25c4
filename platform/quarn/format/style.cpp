#include "platform/quarn/format/style.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/quarn/format/style_file_search.h"
#include "platform/quarn/format/style_keys.h"
#include "platform/quarn/format/style_options.h"
#include "platform/quarn/format/style_presets.h"
#include "platform/quarn/format/style_text.h"
#include "platform/voln/memory_buffer.h"
#include "platform/voln/yaml_tree.h"

namespace quarn::format {

const char* const DefaultFallbackStyle = "VOLN";

const char* const StyleOptionHelpDescription =
    "Coding style, currently supports:\n"
    "  VOLN, Chromium, GNU, Google, Microsoft, Mozilla, WebKit.\n"
    "Use -style=file to load style configuration from a\n"
    ".quarn-format or _quarn-format file in the -style-config\n"
    "directory (the current directory when it is not given)\n"
    "or in the nearest parent directory that holds one; when\n"
    "none is found the VOLN style is used.\n"
    "Use -style=\"{key: value, ...}\" to set specific\n"
    "parameters, e.g.:\n"
    "  -style=\"{BasedOnStyle: Google, IndentWidth: 4}\"\n"
    "Use -style=none to leave the code unformatted.\n"
    "Style names are case-insensitive. The options a style\n"
    "file may hold are listed in the README's \"Style options\".\n";

namespace {

using voln::yaml::Node;

constexpr std::string_view kCommandLineSource = "<command line>";

// --- documents -------------------------------------------------------------

bool isEmptyDocument(const Node* root) {
  return !root || (root->NodeKind == Node::Kind::Scalar && root->Plain &&
                   root->Text.empty());
}

const Node* findValue(const Node& mapping, std::string_view key) {
  for (unsigned i = 0; i < mapping.EntryCount; ++i)
    if (mapping.Entries[i].Key->Text == key) return mapping.Entries[i].Value;
  return nullptr;
}

bool inheritsParent(const Node* base) {
  return base && base->NodeKind == Node::Kind::Scalar &&
         equalsIgnoringCase(base->Text, kInheritParentConfig);
}

// Applies one document's options to `style`: BasedOnStyle first, wherever it
// stands, so that the other keys refine the preset (InheritParentConfig
// keeps `style` as it came). A bad value ends the reading at once; unknown
// keys are gathered so that one message names them all.
voln::Error applyDocument(const Node& root, std::string_view source,
                          FormatStyle* style, bool allowUnknownOptions) {
  if (const Node* base = findValue(root, kBasedOnStyleKey)) {
    if (!inheritsParent(base)) {
      const Preset* preset = base->NodeKind == Node::Kind::Scalar
                                 ? findPreset(base->Text)
                                 : nullptr;
      if (!preset)
        return badValue(source, *base, kBasedOnStyleKey,
                        "allowed values: " + presetNames() + ", " +
                            std::string(kInheritParentConfig));
      *style = preset->Make();
    }
  }
  std::string unknown;
  for (unsigned i = 0; i < root.EntryCount; ++i) {
    const Node& key = *root.Entries[i].Key;
    Node missing;  // a key without a value reads as an empty one
    missing.Line = key.Line;
    missing.Column = key.Column;
    const Node& value =
        root.Entries[i].Value ? *root.Entries[i].Value : missing;
    if (key.Text == kBasedOnStyleKey || key.Text == kLanguageKey) continue;
    if (const Option* option = findOption(key.Text)) {
      std::string expected;
      if (value.NodeKind != Node::Kind::Scalar ||
          !option->Parse(value.Text, style, &expected))
        return badValue(source, value, option->Name, expected);
      continue;
    }
    if (const AcceptedKey* accepted = findAcceptedKey(key.Text)) {
      ValueFault fault;
      if (checkAcceptedValue(*accepted, key.Text, value, &fault)) {
        if (const NodeOption* option = findNodeOption(key.Text))
          if (voln::Error error = option->Read(value, source, style))
            return error;
        continue;
      }
      if (fault.UnknownKey)
        return voln::createStringError(
            at(source, *fault.At) + ": unknown key " + quoted(fault.At->Text) +
            " in " + fault.Option + "; " + fault.Expected);
      if (fault.At->NodeKind == Node::Kind::Scalar)
        return badValue(source, *fault.At, fault.Option, fault.Expected);
      return voln::createStringError(at(source, *fault.At) +
                                     ": invalid value for " + fault.Option +
                                     "; " + fault.Expected);
    }
    if (allowUnknownOptions) continue;
    if (!unknown.empty()) unknown += '\n';
    unknown += at(source, key) + ": unknown option " + quoted(key.Text);
    std::string_view suggestion = suggestKey(key.Text);
    if (!suggestion.empty())
      unknown += "; did you mean '" + std::string(suggestion) + "'?";
  }
  if (!unknown.empty()) return voln::createStringError(std::move(unknown));
  return voln::Error::success();
}

// The documents of a style text that apply to C and C++: the one that names
// no language (the defaults for every language) and the one for Cpp, which
// refines it; either may be missing. Documents for other languages are
// skipped, which `otherLanguages` says.
struct CppDocuments {
  const Node* Defaults = nullptr;
  const Node* Cpp = nullptr;
  bool OtherLanguages = false;
  bool empty() const { return !Defaults && !Cpp; }
};

voln::Error chooseDocuments(const voln::yaml::Stream& stream,
                            std::string_view sourceName,
                            CppDocuments* chosen) {
  for (const Node* root : stream.documents()) {
    if (isEmptyDocument(root)) continue;
    if (root->NodeKind != Node::Kind::Mapping)
      return voln::createStringError(
          at(sourceName, *root) +
          ": a style must be a mapping of options to values, such as "
          "\"IndentWidth: 4\"");
    const Node* language = findValue(*root, kLanguageKey);
    const Node** slot = &chosen->Defaults;
    if (language) {
      bool known = false;
      if (language->NodeKind == Node::Kind::Scalar)
        for (std::string_view name : kLanguageNames)
          known = known || language->Text == name;
      if (!known)
        return badValue(sourceName, *language, kLanguageKey,
                        allowedValues(kLanguageNames));
      if (language->Text == "Cpp") {
        slot = &chosen->Cpp;
      } else if (language->Text != "None") {
        // Another language's document: its keys are not ours to check.
        chosen->OtherLanguages = true;
        continue;
      }
    }
    if (*slot)
      return voln::createStringError(
          at(sourceName, *root) + ": a second style " +
          (slot == &chosen->Cpp ? "for Cpp" : "without a Language") +
          "; the first starts at line " + std::to_string((*slot)->Line));
    *slot = root;
  }
  return voln::Error::success();
}

// Parses a style text and finds its C and C++ documents.
voln::Expected<std::unique_ptr<voln::yaml::Stream>> parseStyleText(
    std::string_view text, std::string_view sourceName,
    CppDocuments* chosen) {
  voln::Expected<std::unique_ptr<voln::yaml::Stream>> stream =
      voln::yaml::Stream::parse(text, 0);
  if (!stream)
    return voln::createStringError(std::string(sourceName) + ":" +
                                   voln::toString(stream.takeError()));
  if (voln::Error error = chooseDocuments(**stream, sourceName, chosen))
    return error;
  return stream;
}

// Whether the style text takes its base from the style above it: its Cpp
// document's BasedOnStyle says so, or, when that has none, its defaults'.
// A text that cannot be read says no, and reading it then fails.
bool textInheritsParent(std::string_view text) {
  CppDocuments chosen;
  voln::Expected<std::unique_ptr<voln::yaml::Stream>> stream =
      parseStyleText(text, "", &chosen);
  if (!stream) {
    voln::consumeError(stream.takeError());
    return false;
  }
  const Node* base =
      chosen.Cpp ? findValue(*chosen.Cpp, kBasedOnStyleKey) : nullptr;
  if (!base && chosen.Defaults)
    base = findValue(*chosen.Defaults, kBasedOnStyleKey);
  return inheritsParent(base);
}

}  // namespace

voln::Error parseConfiguration(std::string_view text,
                               std::string_view sourceName, FormatStyle* style,
                               bool allowUnknownOptions) {
  CppDocuments chosen;
  voln::Expected<std::unique_ptr<voln::yaml::Stream>> stream =
      parseStyleText(text, sourceName, &chosen);
  if (!stream) return stream.takeError();
  if (chosen.empty()) {
    if (chosen.OtherLanguages)
      return voln::createStringError(
          std::string(sourceName) +
          ": no Cpp style: every style in it names another Language");
    return voln::Error::success();  // nothing but empty documents
  }
  FormatStyle result = *style;
  for (const Node* document : {chosen.Defaults, chosen.Cpp}) {
    if (!document) continue;
    if (voln::Error error =
            applyDocument(*document, sourceName, &result, allowUnknownOptions))
      return error;
  }
  *style = std::move(result);
  return voln::Error::success();
}

namespace {

voln::Expected<FormatStyle> styleFromFiles(std::string_view dir,
                                           std::string_view fallback,
                                           bool allowUnknownOptions);

// A preset, "none" or an inline mapping. An inline mapping based on
// InheritParentConfig starts from what "file" gives for `configDir`, except
// for the fallback itself (`configDir` null), which starts from the default.
voln::Expected<FormatStyle> resolveNamedStyle(std::string_view name,
                                              const std::string_view* configDir,
                                              std::string_view fallback,
                                              bool allowUnknownOptions) {
  FormatStyle style;
  if (name.front() == '{') {
    if (configDir && textInheritsParent(name)) {
      voln::Expected<FormatStyle> parent =
          styleFromFiles(*configDir, fallback, allowUnknownOptions);
      if (!parent) return parent.takeError();
      style = std::move(*parent);
    }
    if (voln::Error error = parseConfiguration(name, kCommandLineSource,
                                               &style, allowUnknownOptions))
      return error;
    return style;
  }
  if (getPredefinedStyle(name, &style)) return style;
  return voln::createStringError(
      "unknown style " + quoted(name) + "; known styles: " + presetNames() +
      ", file,\nor an inline mapping such as "
      "\"{BasedOnStyle: Google, IndentWidth: 4}\"");
}

// The directory that holds the directory of the style file at `path`
// (absolute), or empty when that is the root.
std::string grandparent(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view dir = path.substr(0, slash == std::string_view::npos ? 0 : slash);
  if (dir.empty()) return {};
  slash = dir.rfind('/');
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? std::string("/") : std::string(dir.substr(0, slash));
}

// The style of the style file at `path`. One based on InheritParentConfig
// starts from the style of the next style file above its own directory, or
// from the fallback when there is none; walking only upwards, inheritance
// ends at the root.
voln::Expected<FormatStyle> styleOfFile(const std::string& path,
                                        std::string_view fallback,
                                        bool allowUnknownOptions) {
  voln::ErrorOr<std::unique_ptr<voln::MemoryBuffer>> buffer =
      voln::MemoryBuffer::getFile(path, /*isText=*/true,
                                  /*requiresNullTerminator=*/false);
  if (!buffer)
    return voln::createStringError("cannot read style file " + path + ": " +
                                   buffer.getError().message());
  std::string_view text = (*buffer)->getBuffer();
  FormatStyle style;
  if (textInheritsParent(text)) {
    std::string above = grandparent(path);
    voln::Expected<FormatStyle> parent =
        above.empty()
            ? resolveNamedStyle(fallback, nullptr, fallback, allowUnknownOptions)
            : styleFromFiles(above, fallback, allowUnknownOptions);
    if (!parent) return parent.takeError();
    style = std::move(*parent);
  }
  if (voln::Error error =
          parseConfiguration(text, path, &style, allowUnknownOptions))
    return error;
  return style;
}

// What "file" gives: the nearest style file from `dir` upwards, or the
// fallback style when there is none.
voln::Expected<FormatStyle> styleFromFiles(std::string_view dir,
                                           std::string_view fallback,
                                           bool allowUnknownOptions) {
  voln::Expected<std::optional<std::string>> found = findStyleFile(dir);
  if (!found) return found.takeError();
  if (!*found) {
    if (equalsIgnoringCase(fallback, "file"))
      return voln::createStringError(
          "no style file found, and the fallback style cannot be \"file\"");
    return resolveNamedStyle(fallback, nullptr, fallback, allowUnknownOptions);
  }
  return styleOfFile(**found, fallback, allowUnknownOptions);
}

}  // namespace

voln::Expected<FormatStyle> getStyle(std::string_view styleName,
                                     std::string_view styleConfigDir,
                                     std::string_view fallbackStyle,
                                     std::string_view /*code*/,
                                     void* /*fileSystem*/,
                                     bool allowUnknownOptions) {
  std::string_view fallback = trimmed(fallbackStyle);
  if (fallback.empty()) fallback = DefaultFallbackStyle;
  std::string_view name = trimmed(styleName);
  if (name.empty()) name = fallback;

  if (!equalsIgnoringCase(name, "file"))
    return resolveNamedStyle(name, &styleConfigDir, fallback,
                             allowUnknownOptions);
  return styleFromFiles(styleConfigDir, fallback, allowUnknownOptions);
}

}  // namespace quarn::format
