#!/usr/bin/env bash
# tools/install-deps.sh run by a user who is not root, with stand-ins for dpkg-query (some
# packages missing), apt-get and sudo on a PATH of the test's own. Without sudo it names
# the missing packages of its mode and the one command to run as root, installs nothing
# and ends with status 1; with sudo it installs them through sudo; with nothing missing
# it does nothing. Run by root, the script runs as nobody (setpriv); without setpriv the
# test is skipped (status 77).
#
# Usage: install_deps.sh INSTALL_DEPS_SCRIPT
set -euo pipefail
export LC_ALL=C

readonly skip_status=77
if [[ $# -ne 1 ]]; then
    echo "usage: $0 INSTALL_DEPS_SCRIPT" >&2
    exit 2
fi
failures=0
fail() {
    echo "install_deps FAILED: $*" >&2
    failures=$((failures + 1))
}

as_user=()
if [[ $(id -u) -eq 0 ]]; then
    if ! command -v setpriv >/dev/null; then
        echo "install_deps: SKIPPED: run by root, and setpriv, to run the script as another user, is missing"
        exit "$skip_status"
    fi
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vexalone-install-deps-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
cp "$1" "$tmp/install-deps.sh"
chmod 755 "$tmp/install-deps.sh"

# make_bin DIR MISSING [sudo]: a folder for PATH with the commands the script may use; the
# stand-in dpkg-query reports the packages in MISSING (blank-separated) as not installed.
make_bin() {
    local bin=$1 missing=$2 tool path
    mkdir -m 755 "$bin"
    for tool in bash env id grep mktemp tail rm; do
        path=$(command -v "$tool") || { echo "install_deps: no $tool here" >&2; exit 1; }
        ln -s "$path" "$bin/$tool"
    done
    cat >"$bin/dpkg-query" <<EOF
#!$(command -v bash)
package=\${!#}
case " $missing " in
*" \$package "*) echo "dpkg-query: no packages found matching \$package" >&2; exit 1 ;;
esac
printf 'install ok installed'
EOF
    # Records each call in the folder of the case, where the user may write.
    printf '#!%s\necho "apt-get $*" >>"%s/calls"\n' "$(command -v bash)" "$bin/.." >"$bin/apt-get"
    if [[ ${3:-} == sudo ]]; then
        printf '#!%s\necho "sudo $*" >>"%s/calls"\n' "$(command -v bash)" "$bin/.." >"$bin/sudo"
    fi
    # Only the stand-ins: a mode change through a link would change the real command.
    chmod 755 "$bin/dpkg-query" "$bin/apt-get"
    [[ ! -e $bin/sudo ]] || chmod 755 "$bin/sudo"
}

# run_case NAME MODE MISSING SUDO EXPECTED_STATUS EXPECTED_OUTPUT EXPECTED_ERRORS EXPECTED_CALLS
# Runs the script with the given mode ("" for the default) and compares its status, its
# standard output and error, and the calls of apt-get and sudo with what is expected.
run_case() {
    local name=$1 mode=$2 missing=$3 sudo=$4 want_status=$5 want_out=$6 want_err=$7 want_calls=$8
    local dir="$tmp/$name" status=0 got
    mkdir -m 777 "$dir"
    make_bin "$dir/bin" "$missing" "$sudo"
    : >"$dir/calls"
    chmod 666 "$dir/calls"
    local args=()
    [[ -n $mode ]] && args=("$mode")
    "${as_user[@]}" env -i PATH="$dir/bin" HOME="$dir" TMPDIR="$dir" \
        bash "$tmp/install-deps.sh" "${args[@]}" >"$dir/out" 2>"$dir/err" </dev/null || status=$?
    [[ $status -eq $want_status ]] || fail "$name: status $status, expected $want_status"
    got=$(cat "$dir/out")
    [[ $got == "$want_out" ]] || fail "$name: standard output was"$'\n'"$got"$'\n'"expected"$'\n'"$want_out"
    got=$(cat "$dir/err")
    [[ $got == "$want_err" ]] || fail "$name: standard error was"$'\n'"$got"$'\n'"expected"$'\n'"$want_err"
    got=$(cat "$dir/calls")
    [[ $got == "$want_calls" ]] || fail "$name: calls were"$'\n'"$got"$'\n'"expected"$'\n'"$want_calls"
    echo "install_deps: case $name done"
}

no_sudo_message() {
    printf '%s\n' "install-deps: missing packages: $1" \
        "install-deps: installing them needs root, and there is no sudo here. As root, run:" \
        "    su -c 'apt-get update && apt-get install -y --no-install-recommends $1'"
}

# One package of each mode's own list is missing: the default mode (the program and the
# demo's chat server) asks only for its own, each further mode for more.
missing_everywhere="cmake lintian xvfb"
run_case default-no-sudo "" "$missing_everywhere" "" 1 "" "$(no_sudo_message "cmake")" ""
run_case package-no-sudo --package "$missing_everywhere" "" 1 "" "$(no_sudo_message "cmake lintian")" ""
run_case tests-no-sudo --tests "$missing_everywhere" "" 1 "" "$(no_sudo_message "cmake lintian xvfb")" ""
run_case nothing-missing-no-sudo --tests "" "" 0 "" "" ""
run_case default-with-sudo "" "qt6-base-dev fonts-comic-neue" sudo 0 \
    "install-deps: installing qt6-base-dev fonts-comic-neue" "" \
    "sudo apt-get update
sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends qt6-base-dev fonts-comic-neue"

if [[ $failures -ne 0 ]]; then
    echo "install_deps: $failures check(s) failed" >&2
    exit 1
fi
echo "install_deps: all cases passed"
