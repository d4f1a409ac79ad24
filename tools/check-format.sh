#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format-14 makes of it
# (.clang-format at the root). With --fix, formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=clang-format-14
command -v "$formatter" >/dev/null || { echo "$formatter not found (tools/install-deps.sh --tests installs it)" >&2; exit 1; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t files < <(find app bots config ui platform tools tests bench -name '*.cpp' -o -name '*.h' | sort)
fi
if [[ "${1:-}" == "--fix" ]]; then
    "$formatter" -i "${files[@]}"
    exit 0
fi
if ! "$formatter" --dry-run --Werror "${files[@]}"; then
    echo "Some files are not formatted: run tools/check-format.sh --fix" >&2
    exit 1
fi
echo "all ${#files[@]} C++ files formatted"
