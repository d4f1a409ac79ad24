#!/usr/bin/env bash
# What a screen reader is told about the window, read as one reads it: through AT-SPI
# (libatspi) on the accessibility bus of a private session bus, with the window in a
# private Xvfb and Qt's accessibility on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1). Each
# chat pane and the send box have a name and a description with the account names and
# home channels of Config.ini, the labels above the panes label them, and after
# Config.ini is changed and SIGHUP reads it again, the names follow.
#
# Usage: run_atspi.sh VEXALONE WINDOW_MODULE CHATSERVER
set -euo pipefail
export LC_ALL=C

if [[ $# -ne 3 ]]; then
    echo "usage: $0 VEXALONE WINDOW_MODULE CHATSERVER" >&2
    exit 2
fi
step="start"
fail() {
    echo "AT-SPI e2e FAILED at step '$step': $*" >&2
    exit 1
}

missing=()
for tool in Xvfb xauth xwininfo dbus-daemon dbus-send timeout od /usr/bin/python3; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null || missing+=(python3-gi gir1.2-atspi-2.0)
[[ -n $(compgen -G "/usr/libexec/at-spi-bus-launcher") ]] || missing+=(at-spi2-core)
if [[ ${#missing[@]} -gt 0 ]]; then
    fail "missing: ${missing[*]} (tools/install-deps.sh --tests installs them:" \
        "xvfb xauth x11-utils dbus-daemon python3-gi gir1.2-atspi-2.0 at-spi2-core)"
fi

vexalone_exe=$(realpath "$1")
window_module=$(realpath "$2")
chatserver_exe=$(realpath "$3")
script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly bot1=A11yIdlerOne bot2=A11yIdlerTwo home1="Idle Lounge" home2="Back Room"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vexalone-atspi.XXXXXX")
chmod 700 "$tmp"
mkdir -m 700 "$tmp/home" "$tmp/runtime" "$tmp/app"
app_log="$tmp/vexalone.log"
xvfb_pid="" bus_pid="" server_pid="" app_pid=""

source "$script_dir/../support/chat_scene.sh"

cleanup() {
    local rc=$?
    trap - EXIT
    if [[ $rc -ne 0 && -f $app_log ]]; then
        echo "---- vexalone output (last 30 lines) ----" >&2
        tail -n 30 "$app_log" >&2
    fi
    stop "$app_pid"
    stop "$server_pid"
    # The accessibility bus's launcher ends with the session bus it was started on.
    stop "$bus_pid"
    stop "$xvfb_pid"
    rm -rf "$tmp"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

x() { timeout -k 2 15 "$@"; }
now_ms() { echo $((${EPOCHREALTIME/./} / 1000)); }
wait_until() {
    local deadline=$(($(now_ms) + $1 * 1000))
    shift
    while true; do
        "$@" && return 0
        if [[ -n $app_pid ]] && ! alive "$app_pid"; then
            fail "vexalone ended unexpectedly"
        fi
        (($(now_ms) < deadline)) || return 1
        sleep 0.2
    done
}

step="start Xvfb"
export XAUTHORITY="$tmp/Xauthority"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
touch "$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
: >"$tmp/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -auth "$XAUTHORITY" -screen 0 1024x768x24 3>"$tmp/display" \
    >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
display_number() { [[ $(cat "$tmp/display") =~ ^[0-9]+$ ]]; }
wait_until 10 display_number || fail "Xvfb did not report a display number: $(cat "$tmp/xvfb.log")"
export DISPLAY=":$(<"$tmp/display")"
xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie"
x_ready() { x xwininfo -root >/dev/null 2>&1; }
wait_until 10 x_ready || fail "cannot connect to Xvfb on $DISPLAY"

export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime"
export XDG_CONFIG_HOME="$tmp/home/.config" XDG_CACHE_HOME="$tmp/home/.cache" XDG_DATA_HOME="$tmp/home/.local/share"
export XDG_STATE_HOME="$tmp/home/.local/state"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset WAYLAND_DISPLAY SESSION_MANAGER QT_QPA_PLATFORMTHEME QT_ACCESSIBILITY NO_AT_BRIDGE

step="start a private session bus"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/runtime/bus"
dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" >"$tmp/bus.log" 2>&1 &
bus_pid=$!
bus_ready() { x dbus-send --session --dest=org.freedesktop.DBus --print-reply / org.freedesktop.DBus.GetId >/dev/null 2>&1; }
wait_until 10 bus_ready || fail "the session bus did not come up: $(cat "$tmp/bus.log")"

step="start the chat server and vexalone"
start_chat_server "$chatserver_exe" "$tmp" 127.63 "$bot1" "$bot2" ||
    fail "the chat server could not listen: $(cat "$tmp/chatserver.err")"
server_pid=$chat_server_pid
cp "$vexalone_exe" "$tmp/app/vexalone"
cp "$window_module" "$tmp/app/"
write_bot_config "$tmp/app/Config.ini" 1000 "$home1" "$home2"
(cd "$tmp" && exec "$tmp/app/vexalone" --no-log) >"$app_log" 2>&1 &
app_pid=$!

# names_are EXPECTED: what AT-SPI reports about the text widgets equals EXPECTED.
seen=""
names_are() {
    seen=$(x /usr/bin/python3 "$script_dir/atspi_names.py" "$app_pid" 2>&1) || return 1
    [[ $seen == "$1" ]]
}
tab=$'\t'
# In the tree's order: bot 1's pane, bot 2's pane, the send box.
expected="text${tab}$bot1's chat${tab}Messages to and from $bot1 in $home1${tab}Bot #1
text${tab}$bot2's chat${tab}Messages to and from $bot2 in $home2${tab}Bot #2
text${tab}Send a line as $bot1${tab}Enter sends the typed line as $bot1 in $home1${tab}"

step="the panes and the send box are named for their accounts"
wait_until 20 names_are "$expected" || fail "AT-SPI reports:
$seen
expected:
$expected"
echo "AT-SPI e2e: the text widgets as a screen reader reads them:"
echo "$seen"

step="after Config.ini is read again the names follow"
# The two accounts swap places, so both logins still work.
chat_name1=$bot2 chat_name2=$bot1 chat_password1=$(awk -v n="$bot2" '$1 == n { print $2 }' "$tmp/accounts.txt") \
    chat_password2=$(awk -v n="$bot1" '$1 == n { print $2 }' "$tmp/accounts.txt") \
    write_bot_config "$tmp/app/Config.ini" 1000 "$home2" "$home1"
kill -HUP "$app_pid"
expected="text${tab}$bot2's chat${tab}Messages to and from $bot2 in $home2${tab}Bot #1
text${tab}$bot1's chat${tab}Messages to and from $bot1 in $home1${tab}Bot #2
text${tab}Send a line as $bot2${tab}Enter sends the typed line as $bot2 in $home2${tab}"
wait_until 10 names_are "$expected" || fail "after SIGHUP AT-SPI reports:
$seen
expected:
$expected"
echo "AT-SPI e2e: all steps passed"
