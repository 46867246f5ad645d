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
fail() { echo "new-game: $1"; exit 1; }

# The installed SDK itself: public headers only, the versioned soname, kx.pc.
prefix="$work/prefix"
internal=$(find "$prefix/include" -path '*/internal/*' -print -quit)
[[ -z "$internal" ]] || fail "an internal header is installed: $internal"
soname=$(objdump -p "$prefix/lib/libkx.so" | awk '$1 == "SONAME" { print $2 }')
[[ "$soname" == libkx.so.0 ]] || fail "libkx.so has the soname '$soname', not libkx.so.0"
[[ "$(readlink "$prefix/lib/libkx.so.0")" == libkx.so.0.*.* ]] || fail "libkx.so.0 does not name libkx.so.0.N.M"
echo '#include "framework/core/Timer.h"
int main() { KX::Timer timer; timer.Once(1.0f, [] {}); }' >"$work/timer.cpp"
# shellcheck disable=SC2046
c++ "$work/timer.cpp" -o "$work/timer" $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs kx) \
    >"$work/pkg-config.log" 2>&1 || { cat "$work/pkg-config.log"; fail "a program built with kx.pc's flags does not build"; }
steps=$(awk '/^```sh$/ { inside = 1; next } /^```/ { inside = 0 } inside' "$source_dir/docs/new-game.md")
[[ -n "$steps" ]] || { echo "new-game: docs/new-game.md has no sh steps" >&2; exit 1; }

cd "$work"
export KX_SOURCE="$source_dir" KX_PREFIX="$work/prefix"
set +e
bash -euo pipefail -c "$steps" >"$work/steps.log" 2>&1
status=$?
set -e
((status == 0)) || { cat "$work/steps.log"; fail "the steps of docs/new-game.md failed with exit code $status"; }
grep "Starter game running" "$work/steps.log"
