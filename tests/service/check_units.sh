#!/usr/bin/env bash
# The systemd user units as installed, naming the built program: systemd-analyze verifies
# them (the plain unit and an instance of the template) where it is installed, and their
# keys are checked either way. A copy with a misspelt key must fail the same checks, so
# that a check that cannot fail does not pass for one.
#
# Usage: check_units.sh UNIT_SOURCE_DIR PROGRAM_DIR WORK_DIR
set -uo pipefail
export LC_ALL=C.UTF-8

if [[ $# -ne 3 ]]; then
    echo "usage: $0 UNIT_SOURCE_DIR PROGRAM_DIR WORK_DIR" >&2
    exit 2
fi
sources=$1 bindir=$2 work=$3
rm -rf "$work" && mkdir -p "$work/units" "$work/home" "$work/runtime" && chmod 700 "$work/runtime" || exit 1
for unit in vexalone.service vexalone@.service; do
    sed "s|@VEX_INSTALL_FULL_BINDIR@|$bindir|g" "$sources/$unit.in" >"$work/units/$unit" || exit 1
done
sed 's/^WatchdogSec=/WatchdogSek=/' "$work/units/vexalone.service" >"$work/units/broken.service"
failures=0

# systemd-analyze as a user would run it; the manual page is not installed in a build tree.
verify() {
    local out
    out=$(cd "$work/units" && env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
        systemd-analyze --user --man=no verify "./$1" 2>&1) && [[ -z $out ]] || { echo "$out" >&2; return 1; }
}

# The keys every Service section of ours must hold, with the values it must have.
has_line() { grep -qxF -- "$2" "$1"; }
keys_valid() {
    local unit=$1 execStart=$2 line
    has_line "$unit" "[Service]" && has_line "$unit" "Type=notify" && has_line "$unit" "NotifyAccess=main" &&
        has_line "$unit" "WatchdogSec=30" && has_line "$unit" "ExecStart=$execStart" &&
        has_line "$unit" 'ExecReload=/bin/kill -HUP $MAINPID' && has_line "$unit" "Restart=on-failure" &&
        has_line "$unit" "WantedBy=default.target" || return 1
    line=$(grep '^RestartPreventExitStatus=' "$unit") && [[ " ${line#*=} " == *" 1 2 78 "* ]] || return 1
    # Nothing but comments, sections and Key=Value lines.
    ! grep -vE '^(#.*|\[[A-Za-z]+\]|[A-Za-z]+=.*|)$' "$unit" >&2
}

check() {
    local expect=$1 what=$2
    shift 2
    if "$@"; then
        [[ $expect == pass ]] && echo "ok   $what" || { echo "FAIL $what: passed, but must fail" >&2; ((failures++)); }
    else
        [[ $expect == fail ]] && echo "ok   $what (fails, as it must)" || { echo "FAIL $what" >&2; ((failures++)); }
    fi
}

check pass "vexalone.service keys" keys_valid "$work/units/vexalone.service" "$bindir/vexalone --headless"
check pass "vexalone@.service keys" keys_valid "$work/units/vexalone@.service" \
    "$bindir/vexalone --headless --config %E/vexalone/%i.ini"
check fail "a unit without WatchdogSec" keys_valid "$work/units/broken.service" "$bindir/vexalone --headless"
if command -v systemd-analyze >/dev/null; then
    check pass "systemd-analyze verify vexalone.service" verify vexalone.service
    check pass "systemd-analyze verify vexalone@example.service" verify vexalone@example.service
    check fail "systemd-analyze verify of a misspelt key" verify broken.service
else
    echo "systemd-analyze is not installed (package systemd): only the keys were checked"
fi
[[ $failures -eq 0 ]] || { echo "units: $failures check(s) failed" >&2; exit 1; }
echo "units: all checks passed"
