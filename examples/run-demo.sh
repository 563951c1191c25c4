#!/bin/sh
# Copies the demo project, runs patchfold on the copy's description files and
# shows what changed.
set -eu
patchfold=$1 source=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
cp -R "$source" "$work/before"
cp -R "$source" "$work/after"
# A copy takes the time of copying; the description files are set a minute
# after the sources they describe, as the analyser's run left them.
find "$work/after" -type f ! -name '*.yaml' -exec touch -d @1700000000 {} +
find "$work/after" -type f -name '*.yaml' -exec touch -d @1700000060 {} +
echo "== patchfold build   (in $work/after)"
status=0
(cd "$work/after" && "$patchfold" build) || status=$?
echo "== exit status $status; changes:"
(cd "$work" && diff -ru --exclude='*.yaml' before after) || true
exit "$status"
