#!/usr/bin/env bash
# Makes the Debian package twice from the build tree with CPack, the second time in a later
# second of the clock, and compares the two byte for byte: the files' time stamps, the
# order of the files and the members of the package must not depend on when it is made.
#
# Usage: check_reproducible.sh CPACK_CONFIG WORK_DIR
set -euo pipefail
export LC_ALL=C.UTF-8

if [[ $# -ne 2 ]]; then
    echo "usage: $0 CPACK_CONFIG WORK_DIR" >&2
    exit 2
fi
cpack_config=$1 work=$2
fail() {
    echo "package_reproducible FAILED: $*" >&2
    exit 1
}
for tool in cpack dpkg-deb cmp ar; do
    command -v "$tool" >/dev/null || fail "missing tool: $tool (tools/install-deps.sh --package installs it)"
done

rm -rf "$work"
mkdir -p "$work"
# make_package NAME: the package's path, made into WORK_DIR/NAME.
make_package() {
    cpack --config "$cpack_config" -B "$work/$1" >"$work/$1.log" 2>&1 || fail "cpack failed: $(cat "$work/$1.log")"
    local debs=("$work/$1"/*.deb)
    [[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made no single .deb: $(cat "$work/$1.log")"
    echo "${debs[0]}"
}
first=$(make_package first)
# Time stamps in a package have whole seconds: the second package is made in a later one.
made=$(date +%s)
while (($(date +%s) <= made)); do sleep 0.1; done
second=$(make_package second)

if ! cmp "$first" "$second"; then
    echo "members of the first:" >&2
    ar tv "$first" >&2
    echo "members of the second:" >&2
    ar tv "$second" >&2
    diff <(dpkg-deb -c "$first") <(dpkg-deb -c "$second") >&2 || true
    fail "two packages of one tree differ"
fi
echo "package_reproducible: the two packages are identical ($(stat -c %s "$first") bytes)"
