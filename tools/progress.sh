#!/usr/bin/env bash
# Runs a command and passes on what it prints (standard output and standard error as one
# stream), so that a long step never looks stuck: whenever nothing has been shown for
# 25 s, one line says what is still being waited for and for how long. Ends with the
# command's status.
#
# Usage: tools/progress.sh [--build-log FILE] WHAT COMMAND [ARGUMENTS...]
#
#   WHAT              names the step in the waiting lines ("building", "tests").
#   --build-log FILE  for a build: every line goes into FILE, and only what is not a
#                     progress line of make or CMake (warnings, errors, their context)
#                     is shown; a waiting line gives the last progress line, and a
#                     failure names FILE.
#
# A waiting line names the tests still running when ctest's lines show them, otherwise
# the last line the command printed.
set -uo pipefail

buildLog=""
if [[ ${1:-} == --build-log ]]; then
    buildLog=$2
    shift 2
fi
if [[ $# -lt 2 ]]; then
    sed -n '2,15p' "$0" >&2
    exit 2
fi
what=$1
shift

# Shorter than the 30 s a reader should ever wait for a line, as a line that arrives
# just before the bound restarts the count.
readonly quietLimitS=${VEX_PROGRESS_QUIET_SECONDS:-25}
readonly detailChars=100

fifo=$(mktemp -u "${TMPDIR:-/tmp}/vexalone-progress.XXXXXX")
mkfifo -m 600 "$fifo"
if [[ -n $buildLog ]]; then
    mkdir -p "$(dirname "$buildLog")"
    : >"$buildLog"
fi
"$@" >"$fifo" 2>&1 </dev/null &
pid=$!
exec 3<"$fifo"
rm -f "$fifo"

started=$SECONDS
shownAt=$SECONDS
lastLine=""
lastProgress=""
partial=""
declare -A running=()

# make's and CMake's progress lines, which say nothing when all goes well.
isBuildProgress() {
    [[ $1 =~ ^\[\ *[0-9]+%\]\  ||
        $1 =~ ^(g?make)(\[[0-9]+\])?:\ (Entering|Leaving)\ directory ||
        $1 == "Consolidate compiler generated dependencies of target "* ||
        $1 == "Scanning dependencies of target "* ]]
}

# Follows ctest's "Start N: name" and "Test #N: name ..." lines.
followTests() {
    if [[ $1 =~ ^\ *Start\ +[0-9]+:\ ([^ ]+) ]]; then
        running[${BASH_REMATCH[1]}]=1
    elif [[ $1 =~ Test\ +#[0-9]+:\ ([^ ]+)\ \.* ]]; then
        unset "running[${BASH_REMATCH[1]}]"
    fi
}

waitingLine() {
    local detail
    if [[ -n $buildLog ]]; then
        detail="last: ${lastProgress:0:$detailChars}"
        [[ -n $lastProgress ]] || detail="no progress line yet"
    elif [[ ${#running[@]} -gt 0 ]]; then
        detail="waiting for $(printf '%s\n' "${!running[@]}" | sort | paste -sd ' ')"
    elif [[ -n $lastLine ]]; then
        detail="last: ${lastLine:0:$detailChars}"
    else
        detail="no output yet"
    fi
    printf '  ... %s: still running after %d s; %s\n' "$what" $((SECONDS - started)) "$detail"
    shownAt=$SECONDS
}

handleLine() {
    local line=$1
    if [[ -n $buildLog ]]; then
        printf '%s\n' "$line" >>"$buildLog"
        if isBuildProgress "$line"; then
            lastProgress=$line
            return
        fi
    fi
    printf '%s\n' "$line"
    shownAt=$SECONDS
    [[ -n ${line//[[:space:]]/} ]] && lastLine=$line
    followTests "$line"
}

while true; do
    wait=$((quietLimitS - (SECONDS - shownAt)))
    ((wait >= 1)) || wait=1
    readStatus=0
    IFS= read -r -t "$wait" line <&3 || readStatus=$?
    if ((readStatus == 0)); then
        handleLine "$partial$line"
        partial=""
        continue
    fi
    # A time-out keeps what it read of an unfinished line; the end of the stream is 1.
    partial+=$line
    if ((readStatus > 128)); then
        ((SECONDS - shownAt >= quietLimitS)) && waitingLine
        continue
    fi
    [[ -n $partial ]] && handleLine "$partial"
    break
done
exec 3<&-

status=0
wait "$pid" || status=$?
if [[ $status -ne 0 && -n $buildLog ]]; then
    echo "$what failed (status $status); the full log is $buildLog" >&2
fi
exit "$status"
