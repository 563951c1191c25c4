#!/usr/bin/env python3
"""Writes a benchmark corpus: a source tree, one description file per unit,
and the tree as it must look once every distinct fix is applied.

Layout under OUT:
  source/       the pristine tree (include/, src/, build/)
  expected/     the tree after the run
  descriptions/ the description files (the search root)
  corpus.txt    what was generated, one "key value" per line
The description files name their targets under OUT/work/, so a run goes:
copy source/ to work/, run patchfold on descriptions/, compare work/ with
expected/.

Shapes:
  wide   units that include shared headers; every unit reports the same fixes
         for each header it includes, plus fixes of its own source file.
  dense  one large generated header and many distinct insertions into it,
         reported identically by every unit.

In the expected tree every distinct fix is applied once, however many
documents of either kind supply it.
"""

import argparse
import os
import random
import shutil
import sys


def quoted(text):
    return "'" + text.replace("'", "''") + "'"


class Fix:
    __slots__ = ("path", "offset", "length", "text")

    def __init__(self, path, offset, length, text):
        self.path = path
        self.offset = offset
        self.length = length
        self.text = text


class Target:
    """One file of the tree: its content and the fixes proposed for it."""

    def __init__(self, relative, content, fixes):
        self.relative = relative
        self.content = content
        self.fixes = fixes


def header_target(index, fixes, insertions):
    name = "h%03d" % index
    lines = ["// Generated header %d.\n" % index, "#pragma once\n",
             "namespace gen {\n"]
    offset = sum(len(line) for line in lines)
    fix_list = []
    for f in range(fixes):
        identifier = "%s_fn%d" % (name, f)
        line = "int %s(int value, int scale);\n" % identifier
        if insertions:
            fix_list.append((offset, 0, "[[nodiscard]] "))
        else:
            fix_list.append((offset + 4, len(identifier),
                             "%s_renamed%d" % (name, f)))
        lines.append(line)
        offset += len(line)
    lines.append("}  // namespace gen\n")
    return Target("include/%s.h" % name, "".join(lines), fix_list)


def source_target(unit, headers, fixes, insertions):
    name = "u%04d" % unit
    lines = ["// Generated unit %d.\n" % unit]
    lines += ['#include "h%03d.h"\n' % h for h in headers]
    lines.append("namespace gen {\n")
    offset = sum(len(line) for line in lines)
    fix_list = []
    for f in range(fixes):
        identifier = "%s_fn%d" % (name, f)
        line = "int %s(int value, int scale) { return value * scale; }\n" % (
            identifier)
        if insertions:
            fix_list.append((offset, 0, "static "))
        else:
            fix_list.append((offset + 4, len(identifier),
                             "%s_renamed%d" % (name, f)))
        lines.append(line)
        offset += len(line)
    lines.append("}  // namespace gen\n")
    return Target("src/%s.cpp" % name, "".join(lines), fix_list)


def dense_target(lines_count, insertion_count):
    lines = []
    offsets = []
    offset = 0
    for i in range(lines_count):
        line = "int dense_value_%d = %d;\n" % (i, i)
        offsets.append(offset)
        lines.append(line)
        offset += len(line)
    fix_list = []
    for k in range(insertion_count):
        line = k * lines_count // insertion_count
        fix_list.append((offsets[line], 0, "[[maybe_unused]] "))
    return Target("include/dense.h", "".join(lines), fix_list)


class Writer:
    def __init__(self, args):
        self.args = args
        self.out = os.path.abspath(args.out)
        self.work = os.path.join(self.out, "work")
        self.build_dir = os.path.join(self.work, "build")

    def spelled(self, target):
        """The path text a diagnostic uses for `target`."""
        if self.args.relative:
            return "../" + target.relative
        return os.path.join(self.work, target.relative)

    def absolute(self, target):
        return os.path.join(self.work, target.relative)

    def diagnostic(self, target, fix, check):
        """One diagnostic with one replacement, as analysers write it."""
        offset, length, text = fix
        path = quoted(self.spelled(target))
        quote = '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'
        return (
            "  - DiagnosticName: %s\n"
            "    DiagnosticMessage:\n"
            "      Message: 'change ''%s'' at %d'\n"
            "      FilePath: %s\n"
            "      FileOffset: %d\n"
            "      Replacements:\n"
            "        - FilePath: %s\n"
            "          Offset: %d\n"
            "          Length: %d\n"
            "          ReplacementText: %s\n"
            "    Level: Warning\n"
            "    BuildDirectory: %s\n"
            % (check, target.relative, offset, path, offset, path, offset,
               length, quote, quoted(self.build_dir)))

    def replacement(self, target, fix):
        offset, length, text = fix
        return (
            "  - FilePath: %s\n"
            "    Offset: %d\n"
            "    Length: %d\n"
            "    ReplacementText: %s\n"
            % (quoted(self.absolute(target)), offset, length, quoted(text)))

    def diagnostics_document(self, main_file, blocks):
        return ("---\nMainSourceFile: %s\nDiagnostics:\n%s...\n"
                % (quoted(main_file), "".join(blocks)))

    def replacements_document(self, main_file, blocks):
        return ("---\nMainSourceFile: %s\nReplacements:\n%s...\n"
                % (quoted(main_file), "".join(blocks)))


# Times set on purpose: the description files are written a minute after
# the sources they describe, as an analyser's run leaves them.
SOURCES_AT = 1700000000
DESCRIBED_AT = SOURCES_AT + 60


def write_file(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="") as f:
        f.write(content)
    at = DESCRIBED_AT if path.endswith(".yaml") else SOURCES_AT
    os.utime(path, (at, at))


def apply_fixes(content, fixes):
    """`fixes`: (offset, length, text), no two overlapping. An insertion comes
    before the range replaced at its offset, as the merge orders them."""
    ordered = sorted(fixes, key=lambda f: (f[0], f[1] != 0, f[1], f[2]))
    pieces = []
    copied = 0
    for offset, length, text in ordered:
        pieces.append(content[copied:offset])
        pieces.append(text)
        copied = offset + length
    pieces.append(content[copied:])
    return "".join(pieces)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", help="directory to write (replaced)")
    parser.add_argument("--shape", choices=("wide", "dense"), default="wide")
    parser.add_argument("--units", type=int, default=1000)
    parser.add_argument("--headers", type=int, default=200)
    parser.add_argument("--headers-per-unit", type=int, default=30)
    parser.add_argument("--fixes-per-header", type=int, default=20)
    parser.add_argument("--fixes-per-source", type=int, default=20)
    parser.add_argument("--insertions", action="store_true",
                        help="insert text instead of renaming identifiers")
    parser.add_argument("--relative", action="store_true",
                        help="diagnostics name files relative to a build "
                             "directory")
    parser.add_argument("--replacements-share", type=float, default=0.0,
                        help="share of units that write a replacements "
                             "document instead of a diagnostics document")
    parser.add_argument("--dense-lines", type=int, default=100000)
    parser.add_argument("--dense-insertions", type=int, default=100000)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    if args.shape == "dense":
        args.insertions = True
        args.headers = 1
        args.headers_per_unit = 1
        args.fixes_per_source = 0
    if args.headers_per_unit > args.headers:
        parser.error("--headers-per-unit exceeds --headers")

    writer = Writer(args)
    if os.path.exists(writer.out):
        shutil.rmtree(writer.out)
    rng = random.Random(args.seed)

    if args.shape == "dense":
        headers = [dense_target(args.dense_lines, args.dense_insertions)]
    else:
        headers = [header_target(h, args.fixes_per_header, args.insertions)
                   for h in range(args.headers)]
    # A header's diagnostics read the same in every unit that reports them.
    header_blocks = [[writer.diagnostic(t, fix, "naming-case")
                      for fix in t.fixes] for t in headers]

    # Per target: the distinct fixes some document supplied.
    supplied = {}

    sources = []
    total_size = 0
    diagnostics_count = 0
    replacement_documents = 0
    descriptions = os.path.join(writer.out, "descriptions")
    for unit in range(args.units):
        included = sorted(rng.sample(range(args.headers), args.headers_per_unit))
        source = source_target(unit, included, args.fixes_per_source,
                               args.insertions)
        sources.append(source)
        main_file = writer.absolute(source)
        as_replacements = rng.random() < args.replacements_share
        if as_replacements:
            replacement_documents += 1
            blocks = []
            for h in included:
                blocks += [writer.replacement(headers[h], fix)
                           for fix in headers[h].fixes]
            blocks += [writer.replacement(source, fix) for fix in source.fixes]
            text = writer.replacements_document(main_file, blocks)
        else:
            blocks = []
            for h in included:
                blocks += header_blocks[h]
                diagnostics_count += len(header_blocks[h])
            blocks += [writer.diagnostic(source, fix, "naming-unit")
                       for fix in source.fixes]
            diagnostics_count += len(source.fixes)
            text = writer.diagnostics_document(main_file, blocks)
        for h in included:
            supplied.setdefault(headers[h].relative, set()).update(
                headers[h].fixes)
        supplied.setdefault(source.relative, set()).update(source.fixes)
        name = os.path.join(descriptions, "u%04d.yaml" % unit)
        write_file(name, text)
        total_size += len(text)

    for target in headers + sources:
        write_file(os.path.join(writer.out, "source", target.relative),
                   target.content)
        fixes = supplied.get(target.relative, set())
        write_file(os.path.join(writer.out, "expected", target.relative),
                   apply_fixes(target.content, fixes))
    os.makedirs(os.path.join(writer.out, "source", "build"), exist_ok=True)
    os.makedirs(os.path.join(writer.out, "expected", "build"), exist_ok=True)

    distinct = sum(len(f) for f in supplied.values())
    with open(os.path.join(writer.out, "corpus.txt"), "w") as f:
        f.write("shape %s\n" % args.shape)
        f.write("units %d\n" % args.units)
        f.write("replacements_documents %d\n" % replacement_documents)
        f.write("diagnostics %d\n" % diagnostics_count)
        f.write("distinct_fixes %d\n" % distinct)
        f.write("description_bytes %d\n" % total_size)
    return 0


if __name__ == "__main__":
    sys.exit(main())
