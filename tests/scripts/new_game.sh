#!/usr/bin/env bash
# Follows docs/new-game.md literally: installs this build into a temporary prefix (the document's first
# step, which builds KX, is this build) and runs every `sh` block of the document in order, in one shell.
# Usage: new_game.sh <source folder> <build folder>
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kx-new-game.XXXXXX")
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
steps=$(awk '/^```sh$/ { inside = 1; next } /^```/ { inside = 0 } inside' "$source_dir/docs/new-game.md")
[[ -n "$steps" ]] || { echo "new-game: docs/new-game.md has no sh steps" >&2; exit 1; }

cd "$work"
export KX_SOURCE="$source_dir" KX_PREFIX="$work/prefix"
set +e
bash -euo pipefail -c "$steps" >"$work/steps.log" 2>&1
status=$?
set -e
if ((status != 0)); then
    cat "$work/steps.log"
    echo "new-game: the steps of docs/new-game.md failed with exit code $status"
    exit 1
fi
grep "Starter game running" "$work/steps.log"
