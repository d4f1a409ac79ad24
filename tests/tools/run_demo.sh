#!/usr/bin/env bash
# tools/run.sh's demo, in a copy of the scripts laid out as a fresh clone with the program
# already built (a stand-in cmake records what would be built, and builds nothing): with
# 127.0.0.1:6112 taken, the demo's chat server listens on another port that the demo's
# Config.ini names, and both accounts log in; a second run while the demo runs builds
# nothing, starts no second server, starts the demo's copy of the program again with the
# demo's Config.ini and ends with that copy's status (with a window: the demo's window is
# brought forward, status 0); ending the demo's program ends the
# demo, its chat server with it.
#
# Usage: run_demo.sh SOURCE_DIR VEXALONE WINDOW_MODULE CHATSERVER
set -euo pipefail
export LC_ALL=C

if [[ $# -ne 4 ]]; then
    echo "usage: $0 SOURCE_DIR VEXALONE WINDOW_MODULE CHATSERVER" >&2
    exit 2
fi
step="start"
fail() {
    echo "run_demo FAILED at step '$step': $*" >&2
    exit 1
}
source_dir=$(realpath "$1")
source "$source_dir/tests/support/chat_scene.sh"

tmp=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/vexalone-run-demo.XXXXXX")")
clone=$tmp/clone
blocker_pid="" first_pid=""
cleanup() {
    local rc=$?
    trap - EXIT
    if [[ $rc -ne 0 ]]; then
        local file
        for file in "$tmp"/run1.out "$tmp"/run2.out "$tmp"/run2.err "$tmp"/run3.out "$tmp"/run3.err \
            "$clone"/build/demo/chatserver.log; do
            [[ -f $file ]] || continue
            echo "---- $file ----" >&2
            tail -n 30 "$file" >&2
        done
    fi
    # The demo's own processes end with its program; a failed step may have left them.
    local pid
    if [[ -f $clone/build/demo/demo.run ]]; then
        read -r pid _ <"$clone/build/demo/demo.run" && kill -TERM "$pid" 2>/dev/null || true
    fi
    for pid in $(demo_programs); do kill -TERM "$pid" 2>/dev/null || true; done
    stop "$first_pid"
    stop "$blocker_pid"
    rm -rf "$tmp"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

now_ms() { echo $((${EPOCHREALTIME/./} / 1000)); }
# wait_until SECONDS COMMAND...: polls COMMAND every 0.1 s; false on timeout.
wait_until() {
    local deadline=$(($(now_ms) + $1 * 1000))
    shift
    until "$@"; do
        (($(now_ms) < deadline)) || return 1
        sleep 0.1
    done
}
# The processes that run the demo's copy of the program.
demo_programs() {
    local exe pid
    for exe in /proc/[0-9]*/exe; do
        [[ $(readlink "$exe" 2>/dev/null) == "$clone/build/demo/vexalone" ]] || continue
        pid=${exe#/proc/}
        echo "${pid%/exe}"
    done
}

# ---- a fresh clone with its program built ---------------------------------------
step="lay out the clone"
mkdir -p "$clone/tools" "$clone/build/app" "$clone/build/tools/chatserver" "$tmp/bin"
mkdir -m 700 "$tmp/home" "$tmp/runtime"
for script in run.sh install-deps.sh build.sh progress.sh; do
    cp "$source_dir/tools/$script" "$clone/tools/"
done
cp "$2" "$clone/build/app/vexalone"
cp "$3" "$clone/build/app/vexalone-window.so"
cp "$4" "$clone/build/tools/chatserver/chatserver"
# The stand-in cmake writes down each call; apt-get must not be needed, the build's
# packages being installed.
cat >"$tmp/bin/cmake" <<EOF
#!/bin/sh
echo "\$*" >>"$tmp/cmake-calls"
EOF
printf '#!/bin/sh\necho "apt-get called: $*" >&2\nexit 1\n' >"$tmp/bin/apt-get"
chmod +x "$tmp/bin/cmake" "$tmp/bin/apt-get"
export PATH="$tmp/bin:$PATH"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_STATE_HOME="$tmp/home/.local/state"
export XDG_RUNTIME_DIR="$tmp/runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/no-session-bus"
export QT_QPA_PLATFORM=offscreen

# ---- another server on 127.0.0.1:6112 ---------------------------------------------
step="127.0.0.1:6112 is taken"
"$4" --listen 127.0.0.1 --port 6112 >"$tmp/blocker.log" 2>"$tmp/blocker.err" </dev/null &
blocker_pid=$!
blocker_settled() { grep -q '^LISTENING' "$tmp/blocker.log" || ! alive "$blocker_pid"; }
wait_until 10 blocker_settled || fail "the chat server on 127.0.0.1:6112 neither listened nor ended"
if ! grep -qx 'LISTENING 127.0.0.1 6112' "$tmp/blocker.log"; then
    # Another program holds the port already: the same obstacle.
    grep -q 'already in use' "$tmp/blocker.err" || fail "cannot take 127.0.0.1:6112: $(cat "$tmp/blocker.err")"
    blocker_pid=""
fi

# ---- the first run: the demo ---------------------------------------------------------
step="the demo: both accounts log in"
demo_log=$clone/build/demo/chatserver.log
"$clone/tools/run.sh" >"$tmp/run1.out" 2>&1 </dev/null &
first_pid=$!
logged() { grep -qxF -- "$1" "$demo_log" 2>/dev/null; }
both_in() { logged "JOIN IdlerOne Idle Lounge" && logged "JOIN IdlerTwo Idle Lounge"; }
in_or_ended() { both_in || ! alive "$first_pid"; }
wait_until 60 in_or_ended || fail "the demo's server log has not both accounts in Idle Lounge within 60 s"
alive "$first_pid" || fail "run.sh ended"
both_in || fail "run.sh ended before both accounts were in Idle Lounge"

step="the demo's server listens on a port of its own, which its Config.ini names"
port=$(sed -n 's/^LISTENING 127\.0\.0\.1 \([0-9]*\)$/\1/p' "$demo_log")
[[ $port =~ ^[0-9]+$ ]] || fail "no LISTENING line for 127.0.0.1 in $demo_log"
((port != 6112)) || fail "the demo's server listens on 6112"
servers=$(grep -cx 'Server=127\.0\.0\.1:'"$port" "$clone/build/demo/Config.ini" || true)
((servers == 2)) || fail "the demo's Config.ini names 127.0.0.1:$port $servers times, not twice"
read -r server_pid record_port <"$clone/build/demo/demo.run" || fail "no record of the demo"
[[ $record_port == "$port" ]] || fail "the demo's record names port $record_port"
alive "$server_pid" || fail "the recorded chat server (PID $server_pid) does not run"
grep -q "127.0.0.1:$port" "$tmp/run1.out" || fail "run.sh does not say where the demo's server listens"
first_programs=$(demo_programs)
[[ $first_programs =~ ^[0-9]+$ ]] || fail "not one copy of the demo's program runs: ${first_programs:-none}"
builds=$(grep -c -- '--build' "$tmp/cmake-calls" || true)
((builds == 1)) || fail "$builds builds instead of 1: $(cat "$tmp/cmake-calls")"
# The program, its window's and keyring's modules and the demo's chat server, and nothing else.
grep -qx -- "--build build -j[0-9]* --target vexalone --target vexalone-window --target vexalone-keyring --target chatserver" \
    "$tmp/cmake-calls" || fail "the build was not of the four targets: $(cat "$tmp/cmake-calls")"

# ---- a second run while the demo runs ---------------------------------------------
# Without a window the second copy ends at once, as another copy keeps its accounts: its
# words show which Config.ini it read, and its status is passed on.
step="a second run starts the demo's program again"
cp "$tmp/cmake-calls" "$tmp/cmake-calls.first"
cp "$demo_log" "$tmp/demo-log.first"
status=0
timeout -k 5 30 "$clone/tools/run.sh" --headless >"$tmp/run2.out" 2>"$tmp/run2.err" </dev/null || status=$?
((status == 1)) || fail "the second run ended with status $status, not the program's 1"
said="IdlerOne on 127.0.0.1:$port is already kept logged in by another copy of vexalone (PID $first_programs);"
grep -qF -- "$said" "$tmp/run2.err" || fail "the second copy did not say '$said'"
grep -q "Demo: already running (chat server PID $server_pid on 127.0.0.1:$port)" "$tmp/run2.out" ||
    fail "the second run did not name the running demo"
! grep -qi 'busy' "$tmp/run2.out" "$tmp/run2.err" || fail "a file was busy"
cmp -s "$tmp/cmake-calls" "$tmp/cmake-calls.first" || fail "the second run ran cmake: $(cat "$tmp/cmake-calls")"
listening=$(grep -c '^LISTENING' "$demo_log" || true)
((listening == 1)) || fail "the demo's server log has $listening LISTENING lines"
[[ $(head -n "$(wc -l <"$tmp/demo-log.first")" "$demo_log") == "$(cat "$tmp/demo-log.first")" ]] ||
    fail "the demo's server log was rewritten"
! grep -q '^LOGIN-FAILED' "$demo_log" || fail "a login failed on the demo's server"
[[ $(demo_programs) == "$first_programs" ]] || fail "the demo's programs are now: $(demo_programs)"
alive "$server_pid" || fail "the demo's chat server ended"

# With a window, the second copy asks the demo's copy to bring its window forward and
# ends with status 0.
step="a second run with a window brings the demo's window forward"
status=0
timeout -k 5 30 "$clone/tools/run.sh" >"$tmp/run3.out" 2>"$tmp/run3.err" </dev/null || status=$?
((status == 0)) || fail "the second run with a window ended with status $status: $(cat "$tmp/run3.err")"
said="vexalone: the window of the running copy (PID $first_programs) was brought forward."
grep -qxF -- "$said" "$tmp/run3.out" || fail "the second copy did not say '$said'"
cmp -s "$tmp/cmake-calls" "$tmp/cmake-calls.first" || fail "the third run ran cmake: $(cat "$tmp/cmake-calls")"
[[ $(demo_programs) == "$first_programs" ]] || fail "the demo's programs are now: $(demo_programs)"

# ---- ending the demo -------------------------------------------------------------
step="ending the demo's program ends the demo"
kill -TERM "$first_programs"
first_ended() { ! alive "$first_pid"; }
wait_until 15 first_ended || fail "run.sh still runs 15 s after its program was asked to end"
status=0
wait "$first_pid" || status=$?
first_pid=""
((status == 0)) || fail "run.sh ended with status $status"
server_ended() { ! alive "$server_pid"; }
wait_until 5 server_ended || fail "the demo's chat server still runs"
[[ ! -e $clone/build/demo/demo.run ]] || fail "the demo's record is still there"
flock --nonblock "$clone/build/demo/demo.lock" true || fail "the demo's lock is still held"

echo "run_demo: passed (the demo's server on 127.0.0.1:$port)"
