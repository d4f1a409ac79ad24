#!/usr/bin/env bash
# Installs what is missing, builds the program with its modules (and the demo's chat server), and starts
# VeXaLoNe; arguments are passed on to the program (e.g. --headless).
#
# With a Config.ini where the program looks for one (build/app/Config.ini, or
# $XDG_CONFIG_HOME/vexalone/Config.ini) it runs build/app/vexalone with it. Without one it
# runs the demo: the local chat server on a free loopback port with two demo accounts, and
# a copy of the program in build/demo/ whose Config.ini names that server. The demo lasts
# as long as that copy runs, and its chat server stops with it. Started again while its
# demo runs, the script builds and starts no server: it starts the demo's copy once more,
# with the demo's Config.ini, and ends with that copy's status.
set -euo pipefail
cd "$(dirname "$0")/.."

readonly demo=build/demo
# Held by the demo (the script, its chat server and its copy of the program) while it
# runs, so that a demo killed without clean-up leaves no record that looks alive.
readonly demoLock=$demo/demo.lock
# "PID PORT" of the demo's chat server, written once it listens.
readonly demoRecord=$demo/demo.run
readonly recordWaitS=10

build() {
    mkdir -p build
    # Two runs started together build one after the other, never at once in one tree.
    exec 8>>build/.run-build.lock
    flock 8
    tools/install-deps.sh
    echo "Building vexalone and the demo's chat server (full output: build/build.log)"
    tools/build.sh --target vexalone --target vexalone-window --target vexalone-keyring --target chatserver build
    exec 8>&-
}

if [[ -f build/app/Config.ini || -f ${XDG_CONFIG_HOME:-$HOME/.config}/vexalone/Config.ini ]]; then
    build
    exec build/app/vexalone "$@"
fi

# demoRunning: true while another run of this script holds the demo's lock.
demoRunning() {
    [[ -f $demoLock ]] && ! flock --nonblock "$demoLock" true
}

# serverAlive: the demo's record names a chat server that still runs.
serverAlive() {
    local pid port
    read -r pid port 2>/dev/null <"$demoRecord" && [[ -n $port ]] && kill -0 "$pid" 2>/dev/null
}

# startAgain: the demo runs; its copy of the program, started once more, finds the
# demo's Config.ini beside it. Nothing is built or copied over the running files.
startAgain() {
    local waited=0 pid port
    # A run that has just taken the lock writes the record once its server listens.
    while ! serverAlive && demoRunning && ((waited < recordWaitS * 10)); do
        sleep 0.1
        waited=$((waited + 1))
    done
    if ! demoRunning; then
        echo "run.sh: the demo ended while this run waited for it; start tools/run.sh again" >&2
        exit 1
    fi
    if ! serverAlive; then
        echo "run.sh: the demo's program still runs (it holds $demoLock) but its chat server is gone;" \
            "end that program, then start the demo again" >&2
        exit 1
    fi
    read -r pid port <"$demoRecord"
    echo "Demo: already running (chat server PID $pid on 127.0.0.1:$port); starting its program again"
    exec "$demo/vexalone" "$@"
}

demoRunning && startAgain "$@"

build

mkdir -p "$demo"
chmod 700 "$demo"
exec 9>>"$demoLock"
# Another run may have started the demo while this one was building.
flock --nonblock 9 || { exec 9>&-; startAgain "$@"; }
rm -f "$demoRecord"
cp build/app/vexalone "$demo/vexalone"
cp build/app/vexalone-window.so "$demo/"
# Fresh random passwords for every demo run; nothing secret is kept in the tree.
pw1=$(head -c 12 /dev/urandom | base64 | tr -d '/+=')
pw2=$(head -c 12 /dev/urandom | base64 | tr -d '/+=')
umask 077
printf 'IdlerOne %s\nIdlerTwo %s\n' "$pw1" "$pw2" >"$demo/accounts.txt"

# Made before the server starts, so that the loop below never reads a missing file.
: >"$demo/chatserver.log"
# Port 0: the system picks a free port, so another server on 6112 or a second demo is no
# obstacle; the LISTENING line tells which.
build/tools/chatserver/chatserver --listen 127.0.0.1 --port 0 --accounts "$demo/accounts.txt" \
    >"$demo/chatserver.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$demoRecord"' EXIT
port=""
for _ in $(seq 100); do
    port=$(sed -n 's/^LISTENING [^ ]* \([0-9]*\)$/\1/p' "$demo/chatserver.log")
    [[ -n $port ]] && break
    kill -0 "$server" 2>/dev/null || { cat "$demo/chatserver.log" >&2; exit 1; }
    sleep 0.1
done
[[ -n $port ]] || { echo "run.sh: the chat server did not start listening:" >&2; cat "$demo/chatserver.log" >&2; exit 1; }

cat >"$demo/Config.ini" <<INI
[Bot1]
Username=IdlerOne
Password=$pw1
Server=127.0.0.1:$port
Home=Idle Lounge
Interval=10000

[Bot2]
Username=IdlerTwo
Password=$pw2
Server=127.0.0.1:$port
Home=Idle Lounge
Interval=10000
INI
echo "$server $port" >"$demoRecord"

echo "Demo: local chat server on 127.0.0.1:$port (log: $demo/chatserver.log)"
echo "Demo: the session logs are idlerone@127.0.0.1_$port.log and idlertwo@127.0.0.1_$port.log" \
    "in ${XDG_STATE_HOME:-$HOME/.local/state}/vexalone/"
echo "Demo: close the window (or File, Exit), or press Ctrl+C here, to end it; its chat server stops with it"
status=0
"$demo/vexalone" "$@" || status=$?
exit "$status"
