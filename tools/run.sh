#!/usr/bin/env bash
# Installs what is missing, builds and starts VeXaLoNe. With a Config.ini where the
# program looks for one (beside the executable, build/app/Config.ini, or in
# $XDG_CONFIG_HOME/vexalone/) it uses that; without one it starts the local chat
# server on 127.0.0.1 with two demo accounts and runs a copy of the program in
# build/demo/ against it, with the Config.ini beside that copy.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh build

if [[ -f build/app/Config.ini || -f ${XDG_CONFIG_HOME:-$HOME/.config}/vexalone/Config.ini ]]; then
    exec build/app/vexalone
fi

demo=build/demo
mkdir -p "$demo"
chmod 700 "$demo"
cp build/app/vexalone "$demo/vexalone"
cp build/app/vexalone-window.so "$demo/"
# Fresh random passwords for every demo run; nothing secret is kept in the tree.
pw1=$(head -c 12 /dev/urandom | base64 | tr -d '/+=')
pw2=$(head -c 12 /dev/urandom | base64 | tr -d '/+=')
umask 077
printf 'IdlerOne %s\nIdlerTwo %s\n' "$pw1" "$pw2" > "$demo/accounts.txt"
cat > "$demo/Config.ini" <<INI
[Bot1]
Username=IdlerOne
Password=$pw1
Server=127.0.0.1
Home=Idle Lounge
Interval=10000

[Bot2]
Username=IdlerTwo
Password=$pw2
Server=127.0.0.1
Home=Idle Lounge
Interval=10000
INI

build/tools/chatserver/chatserver --listen 127.0.0.1 --port 6112 --accounts "$demo/accounts.txt" \
    > "$demo/chatserver.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    grep -q '^LISTENING' "$demo/chatserver.log" && break
    kill -0 "$server" 2>/dev/null || { cat "$demo/chatserver.log"; exit 1; }
    sleep 0.1
done
echo "Demo: local chat server on 127.0.0.1:6112 (log: $demo/chatserver.log)"
echo "Demo: the session logs are idlerone@127.0.0.1.log and idlertwo@127.0.0.1.log in ${XDG_STATE_HOME:-$HOME/.local/state}/vexalone/"
"$demo/vexalone"
