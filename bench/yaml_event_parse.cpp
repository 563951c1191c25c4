// The baseline for reading description files: libyaml's bare event parse.
//
// Reads each file named on the command line whole, runs libyaml's parser over
// it and touches every event (its type, and every byte of every scalar), as
// any consumer of the events must. Prints the totals, so the work cannot be
// optimised away, and fails on a file that does not parse.
#include <yaml.h>

#include <cstdio>
#include <cstdint>
#include <string>

namespace {

bool readWhole(const char* path, std::string& content) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  content.clear();
  char chunk[1 << 16];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    content.append(chunk, got);
  bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

struct Totals {
  std::uint64_t events = 0;
  std::uint64_t scalarBytes = 0;
  std::uint64_t checksum = 0;
};

bool parseAll(const std::string& text, Totals& totals) {
  yaml_parser_t parser;
  if (!yaml_parser_initialize(&parser)) return false;
  yaml_parser_set_input_string(
      &parser, reinterpret_cast<const unsigned char*>(text.data()),
      text.size());
  bool ok = true;
  for (bool done = false; !done;) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) {
      ok = false;
      break;
    }
    ++totals.events;
    totals.checksum += event.type;
    if (event.type == YAML_SCALAR_EVENT) {
      const unsigned char* value = event.data.scalar.value;
      for (std::size_t i = 0; i < event.data.scalar.length; ++i)
        totals.checksum += value[i];
      totals.scalarBytes += event.data.scalar.length;
    }
    done = event.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&event);
  }
  yaml_parser_delete(&parser);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  Totals totals;
  std::string content;
  for (int i = 1; i < argc; ++i) {
    if (!readWhole(argv[i], content)) {
      std::fprintf(stderr, "%s: cannot read\n", argv[i]);
      return 1;
    }
    if (!parseAll(content, totals)) {
      std::fprintf(stderr, "%s: does not parse\n", argv[i]);
      return 1;
    }
  }
  std::printf("%llu events, %llu scalar bytes, checksum %llu\n",
              static_cast<unsigned long long>(totals.events),
              static_cast<unsigned long long>(totals.scalarBytes),
              static_cast<unsigned long long>(totals.checksum));
  return 0;
}
