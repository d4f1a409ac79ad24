#!/usr/bin/env bash
# Runs every benchmark against an existing build and ends with one summary line per
# figure and its target. Builds nothing: build first (tools/build.sh), with the default
# RelWithDebInfo or a Release configuration.
#
# Usage: bench/run_all.sh [BUILD_DIR] [IDLE_SECONDS] [STARTUP_RUNS]
#   BUILD_DIR      the build folder, default build
#   IDLE_SECONDS   the idle benchmark's period, default 60
#   STARTUP_RUNS   start-up runs of each program, default 7
#
# Figures from a shared, loaded machine are noisy: rerun them when it is quiet.
# The exit status is 1 when a benchmark failed to run; a missed target is reported, not
# an error.
set -uo pipefail

build="${1:-build}"
idleSeconds="${2:-60}"
startupRuns="${3:-7}"
bench="$build/bench"

for exe in bench_startup bench_floor_window bench_floor bench_floor_headless bench_floor_headless_linked bench_idle bench_server_text; do
    if [[ ! -x "$bench/$exe" ]]; then
        echo "run_all: $bench/$exe not found; build first (tools/build.sh $build)" >&2
        exit 2
    fi
done

out="$(mktemp)"
trap 'rm -f "$out"' EXIT
summary=()
status=0

# Runs one benchmark, shows its output as it comes, and keeps its summary lines.
run() {
    local title="$1"
    shift
    printf '\n======== %s ========\n' "$title"
    "$@" | tee "$out"
    if [[ ${PIPESTATUS[0]} -ne 0 ]]; then
        summary+=("$(printf '%-18s failed to run: %s' "$title" "$*")")
        status=1
        return
    fi
    mapfile -t -O "${#summary[@]}" summary < <(grep -E ' (PASS|MISS|INFO)$' "$out")
}

run startup "$bench/bench_startup" "$startupRuns"
run idle "$bench/bench_idle" "$idleSeconds"
run server_text "$bench/bench_server_text"
# bench_server_text prints a table; its rows become figures here. It has no target of its
# own: the ratio to the memchr floor is reported as it is.
mapfile -t -O "${#summary[@]}" summary < <(awk '$2 ~ /^(KiB|MiB)$/ && NF == 8 {
    printf "%-18s %-48s %-14s %s\n", "server_text_" $1 $2,
        "handler_MBps=" $5 "  floor_MBps=" $6 "  ratio=" $7, "target=none", "INFO" }' "$out")

printf '\n======== summary (%s, load average %s) ========\n' "$(date '+%Y-%m-%d %H:%M')" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%s\n' "${summary[@]}"
exit "$status"
