#!/usr/bin/env bash
# Runs libFuzzer targets built with VEX_FUZZ=ON.
#
#   fuzz.sh inputs BINARY            every kept crash and every seed of the target, once each
#   fuzz.sh run SECONDS BINARY...    fuzzes each target for SECONDS; a finding fails the run and
#                                    is copied into regressions/<target>/ to be committed
#
# A target's name is its binary's name. Its seeds are corpus/<target>/ (and, for the server
# text, the recorded transcripts of tests/data/); what fuzzing adds to them stays in the
# build folder, next to the binary.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

# Fills the array seeds with the target's seed folders.
seedDirsOf() {
    seeds=()
    [[ -d "$here/corpus/$1" ]] && seeds+=("$here/corpus/$1")
    # The server text also starts from the recorded transcripts.
    [[ "$1" == fuzz_server_text ]] && seeds+=("$here/../data")
    return 0
}

# Fills the array dict with libFuzzer's -dict option when the target has a dictionary.
dictOf() {
    dict=()
    [[ -f "$here/dict/$1.dict" ]] && dict=("-dict=$here/dict/$1.dict")
    return 0
}

inputs() {
    local binary="$1" name files=() seeds dict
    name="$(basename "$binary")"
    seedDirsOf "$name"
    dictOf "$name"
    [[ -d "$here/regressions/$name" ]] && seeds+=("$here/regressions/$name")
    mapfile -d '' files < <(find "${seeds[@]}" -type f -print0 | sort -z)
    if [[ ${#files[@]} -eq 0 ]]; then
        echo "no inputs for $name" >&2
        return 1
    fi
    # Given files, libFuzzer runs each once and does not fuzz.
    "$binary" "${dict[@]}" "${files[@]}"
    echo "$name: ${#files[@]} inputs passed"
}

run() {
    local seconds="$1" binary="$2" name work log status seeds dict
    name="$(basename "$binary")"
    seedDirsOf "$name"
    dictOf "$name"
    work="$(dirname "$binary")/fuzz-work/$name"
    rm -rf "$work/artifacts"
    mkdir -p "$work/corpus" "$work/artifacts"
    log="$work/last-run.log"
    status=0
    # Nothing else is printed until the run ends: this line says what is being waited for.
    echo "$name: fuzzing for $seconds s"
    # The first corpus folder is the one libFuzzer writes to: the build's, never the seeds.
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/artifacts/" "${dict[@]}" "$work/corpus" "${seeds[@]}" > "$log" 2>&1 || status=$?
    grep -E '^#[0-9]+[[:space:]]+DONE|^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' "$log" \
        | sed "s/^/$name: /" || true
    if [[ $status -ne 0 ]]; then
        tail -n 60 "$log"
        keepFindings "$name" "$work/artifacts"
        echo "$name: fuzzing failed (status $status); full log: $log" >&2
        return 1
    fi
}

# Keeps every crash, leak, timeout or out-of-memory input as a regression case and prints it,
# so that a finding on a machine whose files are thrown away can still be committed.
keepFindings() {
    local name="$1" artifacts="$2" dest="$here/regressions/$1" finding
    mkdir -p "$dest"
    for finding in "$artifacts"/*; do
        [[ -f "$finding" ]] || continue
        cp "$finding" "$dest/"
        echo "$name: kept $(basename "$finding") as tests/fuzz/regressions/$name/$(basename "$finding"); commit it." >&2
        echo "$name: its bytes, base64 (decode with base64 -d):" >&2
        base64 "$finding" | head -c 65536 >&2
        echo >&2
    done
}

case "${1:-}" in
inputs)
    inputs "$2"
    ;;
run)
    seconds="$2"
    shift 2
    # Every target gets its run, so that one finding does not hide another.
    failed=0
    for binary in "$@"; do
        run "$seconds" "$binary" || failed=1
    done
    exit $failed
    ;;
*)
    sed -n '2,11p' "$0" >&2
    exit 2
    ;;
esac
