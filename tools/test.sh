#!/usr/bin/env bash
# Installs what is missing, checks that every C++ file is formatted, builds, and runs every
# test: the whole ctest suite, then the same
# suite built with AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets'
# kept inputs and a short timed fuzzing run of each. Stops at the first failing stage.
# The test programs and the fuzzers run in a network namespace of their own where the
# machine allows it (tools/private-network.sh): loopback only, no port shared with any
# other program, no packet off the machine.
# After the ctest suite, tools/package.sh builds the Debian package and lintian checks it.
#
# Each stage prints one heading and, at the end, its time. Builds show only warnings and
# errors (the whole output is in the build folder's build.log, which a failure names), and
# a step that prints nothing for 25 s gets a line saying what it still waits for
# (tools/progress.sh).
#
# VEX_FUZZ_SECONDS sets the fuzzing time per target (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="$(nproc)"
fuzzSeconds="${VEX_FUZZ_SECONDS:-60}"
stageName=""
stageStart=0
timings=()

endStage() {
    [[ -n "$stageName" ]] && timings+=("$(printf '  %-34s %5d s' "$stageName" $((SECONDS - stageStart)))")
    stageName=""
}

stage() {
    endStage
    stageName="$1"
    stageStart=$SECONDS
    printf '\n======== %s ========\n' "$1"
}

report() {
    local status=$?
    endStage
    printf '\n======== time per stage ========\n'
    printf '%s\n' "${timings[@]}"
    printf '  %-34s %5d s\n' "total" "$SECONDS"
    if [[ $status -ne 0 ]]; then
        printf '\nFAILED (status %d); the last stage above is the one that failed.\n' "$status"
    fi
}
trap report EXIT

# Runs a stage's command with a line at least every 25 s while it prints nothing.
quiet() {
    local what=$1
    shift
    tools/progress.sh "$what" "$@"
}

stage "install dependencies"
quiet "installing packages" tools/install-deps.sh --tests

stage "format check"
tools/check-format.sh

stage "build"
tools/build.sh build
stage "tests"
quiet tests tools/private-network.sh ctest --test-dir build --output-on-failure -j"$jobs"

stage "Debian package and lintian"
quiet "Debian package" tools/package.sh build-package

# Any report fails its test: ASan and UBSan abort the process, LeakSanitizer too at exit.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"

stage "build with sanitizers (gcc)"
tools/build.sh build-asan -DVEX_SANITIZE=ON -DVEX_BENCH=OFF
stage "tests with sanitizers"
quiet "tests with sanitizers" tools/private-network.sh ctest --test-dir build-asan --output-on-failure -j"$jobs"

# A separate configure with clang, whose libFuzzer gcc lacks. Debug keeps Q_ASSERT and assert
# on, so that a broken internal assumption is a finding too; -O2 keeps the runs fast.
stage "build fuzz targets (clang)"
CC=clang-14 CXX=clang++-14 tools/build.sh --target fuzzers build-fuzz -DVEX_FUZZ=ON -DVEX_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O2"
stage "fuzz regressions and seeds"
quiet "fuzz regressions" tools/private-network.sh ctest --test-dir build-fuzz -L fuzz --output-on-failure -j"$jobs"
stage "fuzzing, ${fuzzSeconds} s per target"
mapfile -t fuzzers < <(find build-fuzz/tests/fuzz -maxdepth 1 -type f -executable -name 'fuzz_*' | sort)
[[ ${#fuzzers[@]} -gt 0 ]] || { echo "no fuzz targets in build-fuzz/tests/fuzz" >&2; exit 1; }
quiet fuzzing tools/private-network.sh tests/fuzz/fuzz.sh run "$fuzzSeconds" "${fuzzers[@]}"
