#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given), everything or only the targets
# named with --target. Shows only warnings and errors, and a line every 25 s with make's
# last progress line; the whole output of CMake and make goes into DIR/build.log, which a
# failure names.
#
# Usage: tools/build.sh [--target NAME]... [DIR [CMAKE_ARGUMENTS...]]
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
while [[ ${1:-} == --target ]]; do
    targets+=(--target "$2")
    shift 2
done
dir="${1:-build}"
shift || true
log="$dir/build.log"
mkdir -p "$dir"
if ! cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log" >&2
    echo "configuring $dir failed; its output is in $dir/configure.log" >&2
    exit 1
fi
# CMake's warnings print a paragraph each.
grep -A 6 '^CMake .*Warning' "$dir/configure.log" >&2 || true
tools/progress.sh --build-log "$log" "build in $dir" cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
