#!/usr/bin/env bash
# The demo's offline road ("resType": 4): scripts/demo packs everything the game entry needs into the
# app, and the launcher enters the game from the built-in files alone, fetching nothing.
# Usage: demo_offline.sh <source folder> <build folder>
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kx-demo-offline.XXXXXX")
trap 'rm -rf "$work"' EXIT

set +e
TMPDIR="$work" "$source_dir/scripts/demo" "$build_dir" --config "$source_dir/demo/config-offline.txt" \
    --network-after 0 >"$work/demo.log" 2>&1
status=$?
set -e
fail() { cat "$work/demo.log"; echo "demo-offline: $1"; exit 1; }
((status == 0)) || fail "scripts/demo exited with $status"
grep -q "road: offline" "$work/demo.log" || fail "the launcher did not take the offline road"
grep -q "Default:游戏运行中" "$work/demo.log" || fail "the game did not run"
grep -Eq "^== the lookup, answered by .*: 0 requests" "$work/demo.log" || fail "the offline road asked the lookup"
grep -Eq "^== the packages, served by .*: 0 requests" "$work/demo.log" || fail "the offline road fetched from the CDN"
grep "Default:游戏运行中" "$work/demo.log"
