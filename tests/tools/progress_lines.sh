#!/usr/bin/env bash
# tools/progress.sh with a quiet limit of 1 s instead of 25 (VEX_PROGRESS_QUIET_SECONDS):
# a quiet command gets waiting lines, never more than the limit apart, naming the tests
# that still run or the last line; a build's progress lines go only into its log, its
# warnings are shown, and a failure names the log; the command's status and its lines,
# an unfinished last one too, are passed on whole.
#
# Usage: progress_lines.sh PROGRESS_SCRIPT
set -euo pipefail
export LC_ALL=C

if [[ $# -ne 1 ]]; then
    echo "usage: $0 PROGRESS_SCRIPT" >&2
    exit 2
fi
progress=$1
failures=0
fail() {
    echo "progress_lines FAILED: $*" >&2
    failures=$((failures + 1))
}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vexalone-progress-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export VEX_PROGRESS_QUIET_SECONDS=1

# stamped NAME ARGS...: runs progress.sh with ARGS; each line of its output (standard
# output and error), prefixed by the milliseconds since the start at which it arrived,
# goes into $tmp/NAME.out, and a status other than 0 as a last line "status N".
stamped() {
    local name=$1
    shift
    local start
    start=$((${EPOCHREALTIME/./} / 1000))
    {
        bash "$progress" "$@" 2>&1 || echo "status $?"
    } | while IFS= read -r line; do
        printf '%d %s\n' $(($((${EPOCHREALTIME/./} / 1000)) - start)) "$line"
    done >"$tmp/$name.out"
}
lines_of() { cut -d' ' -f2- "$tmp/$1.out"; }
# The largest gap, in ms, between the start, the lines and the end.
largest_gap() {
    awk -v end="$2" 'BEGIN { last = 0; gap = 0 }
        { if ($1 - last > gap) gap = $1 - last; last = $1 }
        END { if (end - last > gap) gap = end - last; print gap }' "$tmp/$1.out"
}

# ---- a quiet step: waiting lines at most the limit apart, naming the last line --------
stamped quiet waiting bash -c 'echo "first line"; sleep 4.5; echo "last line"; exit 3'
got=$(lines_of quiet)
[[ $(head -n 1 <<<"$got") == "first line" ]] || fail "quiet: first line: $got"
[[ $(tail -n 2 <<<"$got") == "last line"$'\n'"status 3" ]] || fail "quiet: the end or the status 3: $got"
waits=$(grep -c '^  \.\.\. waiting: still running after [0-9]* s; last: first line$' <<<"$got" || true)
((waits >= 3)) || fail "quiet: $waits waiting lines naming the last line in 4.5 s, expected 3 or more: $got"
gap=$(largest_gap quiet 0)
# The limit is 1 s; the clock's whole seconds and a busy machine add up to a second.
((gap <= 2000)) || fail "quiet: $gap ms without a line"

# ---- tests: the waiting line names those still running --------------------------------
stamped tests tests bash -c 'echo "    Start 1: alpha"; echo "    Start 2: beta"
    echo "1/2 Test #1: alpha ..........   Passed    0.10 sec"; sleep 1.8
    echo "2/2 Test #2: beta ...........   Passed    1.90 sec"'
got=$(lines_of tests)
grep -qx '  \.\.\. tests: still running after [0-9]* s; waiting for beta' <<<"$got" ||
    fail "tests: no waiting line naming beta alone: $got"
! grep -q 'waiting for.*alpha' <<<"$got" || fail "tests: alpha named after it passed: $got"

# ---- a build: progress lines into the log only --------------------------------------
log=$tmp/build.log
stamped build --build-log "$log" building bash -c 'echo "[ 10%] Building CXX object a.o"
    echo "a.cpp:1:2: warning: unused variable"; echo "    int x;"
    echo "make[2]: Entering directory '\''/somewhere'\''"; echo "[ 50%] Building CXX object b.o"; sleep 1.6
    echo "b.cpp:3:4: error: expected ;"; printf "unfinished"; exit 2'
got=$(lines_of build)
expected="a.cpp:1:2: warning: unused variable
    int x;"
[[ $(head -n 2 <<<"$got") == "$expected" ]] || fail "build: shown before the wait: $got"
grep -qx '  \.\.\. building: still running after [0-9]* s; last: \[ 50%\] Building CXX object b\.o' <<<"$got" ||
    fail "build: no waiting line with the last progress line: $got"
[[ $(tail -n 4 <<<"$got") == "b.cpp:3:4: error: expected ;
unfinished
building failed (status 2); the full log is $log
status 2" ]] || fail "build: the end: $got"
! grep -q '^\[\|Entering directory' <<<"$got" || fail "build: a progress line was shown: $got"
[[ $(cat "$log") == "[ 10%] Building CXX object a.o
a.cpp:1:2: warning: unused variable
    int x;
make[2]: Entering directory '/somewhere'
[ 50%] Building CXX object b.o
b.cpp:3:4: error: expected ;
unfinished" ]] || fail "build: the log holds: $(cat "$log")"

if [[ $failures -ne 0 ]]; then
    echo "progress_lines: $failures check(s) failed" >&2
    exit 1
fi
echo "progress_lines: all cases passed"
