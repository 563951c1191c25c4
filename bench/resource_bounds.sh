#!/usr/bin/env bash
# Time and peak memory of patchfold on large and hostile trees, each case at
# two sizes ten times apart, so that growth faster than linear shows in the
# ratio of the two times.
#
#   bench/resource_bounds.sh [PATCHFOLD_BINARY]
#
# Without a binary, builds an optimised one in the scratch directory. The
# trees go to a tmpfs mounted there when running as root (the million-file
# case needs about 1.5 GB of memory for it), else to the scratch directory on
# disk; cases that need more free inodes or space than there are are skipped.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=${TMPDIR:-/tmp}/patchfold-bounds
mkdir -p "$work"

binary=${1:-}
if [ -z "$binary" ]; then
  cmake -S "$source_dir" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=g++ -DPATCHFOLD_BUILD_TESTS=OFF \
    -DPATCHFOLD_BUILD_BENCH=OFF >"$work/configure.log" 2>&1
  cmake --build "$work/build" -j "$(nproc)" --target patchfold >"$work/build.log" 2>&1
  binary="$work/build/patchfold"
fi
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")

trees="$work/trees"
mkdir -p "$trees"
mounted=0
if [ "$(id -u)" -eq 0 ] && ! mountpoint -q "$trees" &&
   mount -t tmpfs -o size=6g,nr_inodes=4m tmpfs "$trees" 2>/dev/null; then
  mounted=1
fi
cleanup() { rm -rf "${trees:?}"/* 2>/dev/null || true; [ "$mounted" -eq 0 ] || umount "$trees"; }
trap cleanup EXIT

# Free inodes and kilobytes where the trees go.
free_inodes() { df --output=iavail "$trees" | tail -1 | tr -d ' '; }
free_kb() { df --output=avail -k "$trees" | tail -1 | tr -d ' '; }

printf '%-30s %9s %9s %8s %8s %6s\n' case size "tree MB" seconds "peak MB" status

# measure CASE SIZE: builds the tree with make_CASE SIZE, runs patchfold on
# it and prints one line.
measure() {
  local name=$1 size=$2 root="$trees/$1-$2"
  rm -rf "$root"
  mkdir -p "$root"
  "make_$name" "$root" "$size"
  # The targets predate their descriptions, as an analyser leaves them.
  find "$root" -type f ! -name '*.yaml' -exec touch -d @1700000000 {} +
  local status=0
  /usr/bin/time -f '%e %M' -o "$work/time" "$binary" "$root/fixes" \
    >/dev/null 2>"$work/stderr" || status=$?
  read -r seconds kilobytes <"$work/time"
  local input
  input=$(du -s --apparent-size --block-size=1 "$root" | cut -f1)
  printf '%-30s %9s %9s %8s %8s %6s\n' "$name" "$size" "$((input >> 20))" \
    "$seconds" "$((kilobytes / 1024))" "$status"
  rm -rf "$root"
}

# Tiny replacements documents in one directory, each changing one byte of
# one of 1000 target files.
make_documents_in_one_directory() {
  python3 - "$1" "$2" <<'EOF'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
os.makedirs(root + "/src"); os.makedirs(root + "/fixes")
files = 1000
per_file = (count + files - 1) // files
for f in range(files):
    with open(f"{root}/src/f{f}.txt", "w") as out:
        out.write("x" * (per_file + 1))
for i in range(count):
    with open(f"{root}/fixes/d{i}.yaml", "w") as out:
        out.write(f"MainSourceFile: m\nReplacements:\n  - FilePath: {root}/src/f{i % files}.txt\n"
                  f"    Offset: {i // files}\n    Length: 1\n    ReplacementText: y\n")
EOF
}

# A chain of directories SIZE deep below fixes/, a description file at every
# level. Past about 2000 levels the paths are longer than PATH_MAX. The
# description-file list holds every path whole, so its memory grows with the
# square of the depth; the walk's own should not.
make_deep_directory_tree() {
  python3 - "$1" "$2" <<'EOF'
import os, sys
root, depth = sys.argv[1], int(sys.argv[2])
os.makedirs(root + "/src")
with open(root + "/src/t.txt", "w") as out:
    out.write("x" * (depth + 1))
os.chdir(root); os.mkdir("fixes"); os.chdir("fixes")
for level in range(depth):
    with open("d.yaml", "w") as out:
        out.write(f"MainSourceFile: m\nReplacements:\n  - FilePath: {root}/src/t.txt\n"
                  f"    Offset: {level}\n    Length: 1\n    ReplacementText: y\n")
    os.mkdir("d"); os.chdir("d")
EOF
}

# The same chain with one description file, at the bottom: the walk's own
# cost, which should grow linearly with the depth (beyond the descriptor
# limit too).
make_deep_directory_chain() {
  python3 - "$1" "$2" <<'EOF'
import os, sys
root, depth = sys.argv[1], int(sys.argv[2])
os.makedirs(root + "/src")
with open(root + "/src/t.txt", "w") as out:
    out.write("x")
os.chdir(root); os.mkdir("fixes"); os.chdir("fixes")
for level in range(depth):
    os.mkdir("d"); os.chdir("d")
with open("d.yaml", "w") as out:
    out.write(f"MainSourceFile: m\nReplacements:\n  - FilePath: {root}/src/t.txt\n"
              f"    Offset: 0\n    Length: 1\n    ReplacementText: y\n")
EOF
}

# One target file with SIZE replacements, listed in one document from the
# last offset to the first, the order that costs most when kept sorted.
make_replacements_in_one_file() {
  python3 - "$1" "$2" <<'EOF'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
os.makedirs(root + "/src"); os.makedirs(root + "/fixes")
with open(root + "/src/t.txt", "w") as out:
    out.write("abcd" * count)
with open(root + "/fixes/d.yaml", "w") as out:
    out.write("MainSourceFile: m\nReplacements:\n")
    for i in reversed(range(count)):
        out.write(f"  - {{FilePath: {root}/src/t.txt, Offset: {4 * i + 1}, Length: 2, ReplacementText: XYZ}}\n")
EOF
}

# SIZE target files in one directory, each changed by one diagnostic of one
# document whose replacements use relative paths.
make_target_files_in_one_directory() {
  python3 - "$1" "$2" <<'EOF'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
os.makedirs(root + "/src"); os.makedirs(root + "/fixes")
for i in range(count):
    with open(f"{root}/src/f{i}.cpp", "w") as out:
        out.write("int a;\n")
with open(root + "/fixes/d.yaml", "w") as out:
    out.write("MainSourceFile: m\nDiagnostics:\n")
    for i in range(count):
        out.write(f"  - DiagnosticName: c\n    BuildDirectory: {root}/src\n"
                  f"    DiagnosticMessage:\n      Message: m\n      Replacements:\n"
                  f"        - {{FilePath: f{i}.cpp, Offset: 4, Length: 1, ReplacementText: b}}\n")
EOF
}

# Aliases nested SIZE levels, each naming the level below ten times: expanded,
# 10^SIZE nodes. Refused unexpanded, it must cost nothing.
make_alias_expansion() {
  python3 - "$1" "$2" <<'EOF'
import os, sys
root, levels = sys.argv[1], int(sys.argv[2])
os.makedirs(root + "/fixes")
with open(root + "/fixes/d.yaml", "w") as out:
    out.write("a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n")
    for level in range(1, levels):
        out.write(f"a{level}: &a{level} [" + ", ".join([f"*a{level - 1}"] * 10) + "]\n")
    out.write(f"MainSourceFile: m\nReplacements: *a{levels - 1}\n")
EOF
}

# A single document of about 100 bytes per replacement, SIZE of them over 100
# target files: memory should stay a small multiple of the document.
make_one_large_document() {
  python3 - "$1" "$2" <<'EOF'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
os.makedirs(root + "/src"); os.makedirs(root + "/fixes")
files = 100
for f in range(files):
    with open(f"{root}/src/f{f}.txt", "w") as out:
        out.write("x" * (count // files + 1))
with open(root + "/fixes/d.yaml", "w") as out:
    out.write("MainSourceFile: m\nReplacements:\n")
    for i in range(count):
        out.write(f"  - FilePath: {root}/src/f{i % files}.txt\n    Offset: {i // files}\n"
                  f"    Length: 1\n    ReplacementText: 'y'\n")
EOF
}

# case, sizes, and the inodes the larger size needs.
run_case() {
  local name=$1 small=$2 large=$3 inodes=$4
  measure "$name" "$small"
  if [ "$(free_inodes)" -lt "$inodes" ]; then
    printf '%-30s %9s   skipped: %s inodes free, %s needed\n' "$name" "$large" \
      "$(free_inodes)" "$inodes"
    return
  fi
  measure "$name" "$large"
}

run_case documents_in_one_directory 100000 1000000 1100000
run_case deep_directory_tree 1500 15000 40000
run_case deep_directory_chain 10000 100000 110000
run_case replacements_in_one_file 100000 1000000 10
run_case target_files_in_one_directory 10000 100000 110000
run_case one_large_document 100000 1000000 200
run_case alias_expansion 3 9 10
[ "$mounted" -eq 1 ] && echo "(trees on a tmpfs)" || echo "(trees on $(df --output=source "$trees" | tail -1); free: $(free_kb) KB)"
