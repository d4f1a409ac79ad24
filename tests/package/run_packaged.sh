#!/usr/bin/env bash
# Runs the program from the unpacked package as a user or the systemd unit runs it, with no
# display at all: --version must print "vexalone 1.4" and exit 0; --headless, against the local
# chat server on a loopback address of its own, must log both accounts in and join their home
# channels, and on SIGTERM close both connections and exit 0; without any Config.ini it
# must end at once with status 78, which the unit does not restart. The headless copy maps
# neither QtGui nor QtWidgets nor the window's module, and, its passwords all in
# Config.ini, neither QtDBus nor QtKeychain nor the keyring's module; the window (drawn
# offscreen) maps the packaged module, which the executable finds from its own folder.
#
# Usage: run_packaged.sh VEXALONE MODULE CHATSERVER VERSION
set -euo pipefail
export LC_ALL=C.UTF-8

if [[ $# -ne 4 ]]; then
    echo "usage: $0 VEXALONE MODULE CHATSERVER VERSION" >&2
    exit 2
fi
vexalone=$1 module=$2 chatserver=$3 version=$4
step="start"
fail() {
    echo "package_run FAILED at step '$step': $*" >&2
    exit 1
}
[[ -f $vexalone && -x $vexalone ]] || fail "the package holds no executable $vexalone"
[[ -f $module ]] || fail "the package holds no window module $module"
[[ -x $chatserver ]] || fail "not an executable: $chatserver"
module=$(realpath "$module")

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vexalone-package.XXXXXX")
chmod 700 "$tmp"
mkdir -m 700 "$tmp/home" "$tmp/runtime" "$tmp/config"
server_log=$tmp/chatserver.log
app_log=$tmp/vexalone.log
server_pid="" app_pid=""

source "$(dirname "${BASH_SOURCE[0]}")/../support/chat_scene.sh"

cleanup() {
    local rc=$?
    trap - EXIT
    stop "$app_pid"
    stop "$server_pid"
    if [[ $rc -ne 0 ]]; then
        for log in "$server_log" "$app_log"; do
            [[ -f $log ]] && { echo "---- $(basename "$log") (last 40 lines) ----" >&2; tail -n 40 "$log" >&2; }
        done
    fi
    rm -rf "$tmp"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# wait_until SECONDS COMMAND...: polls COMMAND every 0.1 s; false on timeout. While the
# program is expected to run, its early end fails the step at once.
wait_until() {
    local tries=$(($1 * 10))
    shift
    until "$@"; do
        if [[ -n $app_pid ]] && ! alive "$app_pid"; then
            local status=0
            wait "$app_pid" || status=$?
            app_pid=""
            fail "vexalone ended unexpectedly (exit status $status)"
        fi
        ((--tries > 0)) || return 1
        sleep 0.1
    done
}

# Nothing of the caller's session may take part, and there is no display: the headless
# mode must not need one, and --version must not start the window.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM SESSION_MANAGER
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime"
export XDG_CONFIG_HOME="$tmp/home/.config" XDG_STATE_HOME="$tmp/home/.local/state"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/runtime/no-session-bus"

step="--version"
status=0
out=$(timeout -k 2 10 "$vexalone" --version 2>"$tmp/version.err" </dev/null) || status=$?
[[ $status -eq 0 ]] || fail "exit status $status; standard error: $(cat "$tmp/version.err")"
# The README promises exactly this line, and the package is to be that version.
[[ $out == "vexalone 1.4" ]] || fail "printed '$out', not 'vexalone 1.4'"
[[ $version == 1.4 ]] || fail "the package is version $version, the README's 1.4"
echo "ok   --version: $(head -n 1 <<<"$out")"

step="--headless without a Config.ini"
status=0
timeout -k 2 10 "$vexalone" --headless >"$tmp/noconfig.out" 2>"$tmp/noconfig.err" </dev/null || status=$?
[[ $status -eq 78 ]] || fail "exit status $status, not 78; standard error: $(cat "$tmp/noconfig.err")"
grep -q "^vexalone: no configuration file found; " "$tmp/noconfig.err" ||
    fail "no reason on standard error: $(cat "$tmp/noconfig.err")"
grep -q " vexalone No configuration file: looked for " "$tmp/noconfig.out" ||
    fail "no notice on standard output: $(cat "$tmp/noconfig.out")"
echo "ok   --headless without a Config.ini: exit status 78"

step="start the chat server"
readonly bot1=PkgIdlerOne bot2=PkgIdlerTwo home1="Package Lounge One" home2="Package Lounge Two"
start_chat_server "$chatserver" "$tmp" 127.63 "$bot1" "$bot2" ||
    fail "the chat server could not listen: $(cat "$tmp/chatserver.err")"
server_pid=$chat_server_pid
server_logged() { grep -qxF -- "$1" "$server_log" 2>/dev/null; }

step="--headless logs both accounts in"
config=$tmp/config/Config.ini
write_bot_config "$config" 1000 "$home1" "$home2"
unset chat_password1 chat_password2
(cd "$tmp" && exec "$vexalone" --headless --config "$config") >"$app_log" 2>&1 </dev/null &
app_pid=$!
for line in "LOGIN $bot1" "LOGIN $bot2" "JOIN $bot1 $home1" "JOIN $bot2 $home2"; do
    wait_until 20 server_logged "$line" || fail "the chat server did not log '$line'"
done
echo "ok   --headless: both accounts logged in and joined their home channels"

step="--headless maps no window library"
maps=$(cat "/proc/$app_pid/maps") || fail "cannot read /proc/$app_pid/maps"
grep -q 'libQt6Core\.so' <<<"$maps" || fail "libQt6Core is not among the mapped files: is this the program?"
for library in 'libQt6Gui\.so' 'libQt6Widgets\.so' "$(basename "$module")" 'libQt6DBus\.so' \
    'libqt6keychain\.so' 'vexalone-keyring\.so'; do
    ! grep -q "$library" <<<"$maps" || fail "the headless copy maps $library"
done
echo "ok   --headless maps neither QtGui, QtWidgets nor the window's module, nor QtDBus, QtKeychain or the keyring's module"

step="SIGTERM"
program=$app_pid
app_pid=""
kill -TERM "$program"
ended() { ! alive "$program"; }
wait_until 10 ended || { app_pid=$program; fail "vexalone still runs 10 s after SIGTERM"; }
status=0
wait "$program" || status=$?
[[ $status -eq 0 ]] || fail "exit status $status after SIGTERM"
for line in "DISCONNECT $bot1" "DISCONNECT $bot2"; do
    wait_until 5 server_logged "$line" || fail "the chat server did not log '$line'"
done
echo "ok   SIGTERM: both connections closed, exit status 0"

step="the window finds the packaged module"
(cd "$tmp" && QT_QPA_PLATFORM=offscreen exec "$vexalone" --config "$config") >"$app_log" 2>&1 </dev/null &
app_pid=$!
joins_again() { [[ $(grep -cxF -- "JOIN $bot2 $home2" "$server_log") -ge 2 ]]; }
wait_until 20 joins_again || fail "the window did not log both accounts in again"
grep -qF " $module" "/proc/$app_pid/maps" || fail "the window does not map $module"
program=$app_pid
app_pid=""
kill -TERM "$program"
wait_until 10 ended || { app_pid=$program; fail "the window still runs 10 s after SIGTERM"; }
status=0
wait "$program" || status=$?
[[ $status -eq 0 ]] || fail "the window's exit status $status after SIGTERM"
echo "ok   the window: the packaged module loaded, exit status 0 after SIGTERM"
