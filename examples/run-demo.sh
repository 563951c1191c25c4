#!/bin/sh
# Copies the demo project, runs patchfold on the copy's description files and
# shows what changed.
set -eu
patchfold=$1 source=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
cp -R "$source" "$work/before"
cp -R "$source" "$work/after"
echo "== patchfold build   (in $work/after)"
status=0
(cd "$work/after" && "$patchfold" build) || status=$?
echo "== exit status $status; changes:"
(cd "$work" && diff -ru --exclude='*.yaml' before after) || true
exit "$status"
