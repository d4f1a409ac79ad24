#!/usr/bin/env bash
# End-to-end test in a Wayland session: GNOME's compositor (mutter) headless, with
# XWayland, a private session bus with a StatusNotifierItem watcher standing in for
# the tray host, the local chat server on a loopback address of its own, and a copy of
# vexalone with its window's module. Run as a Wayland session offers it (DISPLAY,
# WAYLAND_DISPLAY and XDG_SESSION_TYPE=wayland set, QT_QPA_PLATFORM not), the window
# runs through XWayland: Qt's X11 plugin is the one mapped, the window is shown with
# the WM_CLASS its desktop entry names, minimising hides it behind the tray icon, a
# click on the icon brings it back where it was, three times over, and the File
# menu's Exit ends the program with status 0. Run with QT_QPA_PLATFORM=wayland, it
# stays a native Wayland client with the desktop entry's name as its app_id; its
# window is mapped, a click on the icon maps it anew, and SIGTERM ends it with
# status 0.
#
# Usage: run_wayland.sh VEXALONE WINDOW_MODULE CHATSERVER DESKTOP_ENTRY
set -euo pipefail
export LC_ALL=C

if [[ $# -ne 4 ]]; then
    echo "usage: $0 VEXALONE WINDOW_MODULE CHATSERVER DESKTOP_ENTRY" >&2
    exit 2
fi
step="start"
fail() {
    echo "wayland e2e FAILED at step '$step': $*" >&2
    exit 1
}

# A missing tool is a failure, not a skip: a skipped run would look like a pass.
missing=()
for tool in mutter Xwayland dbus-daemon dbus-send xdotool xwininfo xprop timeout /usr/bin/python3; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
/usr/bin/python3 -c 'import dbus, gi; gi.require_version("GLib", "2.0")' 2>/dev/null || missing+=(python3-dbus python3-gi)
compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-*.so" >/dev/null || missing+=(qt6-wayland)
if [[ ${#missing[@]} -gt 0 ]]; then
    fail "missing: ${missing[*]} (tools/install-deps.sh --tests installs them:" \
        "mutter xwayland dbus-daemon xdotool x11-utils python3-dbus python3-gi qt6-wayland)"
fi

vexalone_exe=$(realpath "$1")
window_module=$(realpath "$2")
chatserver_exe=$(realpath "$3")
desktop_entry=$(realpath "$4")
script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

readonly caption="VeXaLoNe v1.4 By ZaNTe"
readonly app_id="io.github.vexalone.VeXaLoNe"
readonly bot1=WlIdlerOne bot2=WlIdlerTwo home="Wayland Lounge"
readonly screen_w=1280 screen_h=800
readonly cycles=3

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vexalone-wayland.XXXXXX")
chmod 700 "$tmp"
mkdir -m 700 "$tmp/home" "$tmp/runtime" "$tmp/app"
app_log="$tmp/vexalone.log"
bus_pid="" watcher_pid="" mutter_pid="" server_pid="" app_pid=""

source "$script_dir/../support/chat_scene.sh"

cleanup() {
    local rc=$?
    trap - EXIT
    if [[ $rc -ne 0 ]]; then
        for log in "$tmp/mutter.log" "$tmp/watcher.log" "$tmp/watcher.err" "$app_log"; do
            [[ -f $log ]] || continue
            echo "---- $(basename "$log") (last 30 lines) ----" >&2
            tail -n 30 "$log" >&2
        done
    fi
    stop "$app_pid"
    stop "$mutter_pid"
    stop "$watcher_pid"
    stop "$server_pid"
    stop "$bus_pid"
    rm -rf "$tmp"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

x() { timeout -k 2 15 "$@"; }
now_ms() { echo $((${EPOCHREALTIME/./} / 1000)); }
app_must_run=""
wait_until() {
    local deadline=$(($(now_ms) + $1 * 1000))
    shift
    while true; do
        "$@" && return 0
        if [[ -n $app_must_run ]] && ! alive "$app_pid"; then
            local status=0
            wait "$app_pid" || status=$?
            app_pid=""
            fail "vexalone ended unexpectedly (exit status $status)"
        fi
        (($(now_ms) < deadline)) || return 1
        sleep 0.1
    done
}

# Nothing of the caller's desktop takes part: a home, runtime folder and bus of the test's own.
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime"
export XDG_CONFIG_HOME="$tmp/home/.config" XDG_CACHE_HOME="$tmp/home/.cache" XDG_DATA_HOME="$tmp/home/.local/share"
export XDG_STATE_HOME="$tmp/home/.local/state"
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY QT_QPA_PLATFORM XDG_SESSION_TYPE SESSION_MANAGER QT_QPA_PLATFORMTHEME \
    QT_STYLE_OVERRIDE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING \
    QT_WAYLAND_SHELL_INTEGRATION QT_WAYLAND_DISABLE_WINDOWDECORATION

# ---- session bus, tray host, compositor ------------------------------------------
step="start a private session bus"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/runtime/bus"
dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" >"$tmp/bus.log" 2>&1 &
bus_pid=$!
bus_ready() { x dbus-send --session --dest=org.freedesktop.DBus --print-reply / org.freedesktop.DBus.GetId >/dev/null 2>&1; }
wait_until 10 bus_ready || fail "the session bus did not come up: $(cat "$tmp/bus.log")"

step="start the tray host"
/usr/bin/python3 "$script_dir/sni_host.py" watch >"$tmp/watcher.log" 2>"$tmp/watcher.err" &
watcher_pid=$!
watcher_ready() { grep -qx ready "$tmp/watcher.log"; }
wait_until 10 watcher_ready || fail "the StatusNotifierItem watcher did not start"

step="start mutter"
readonly wayland_socket=wayland-vex
mutter --headless --wayland --wayland-display="$wayland_socket" --virtual-monitor "${screen_w}x${screen_h}" \
    --sm-disable >"$tmp/mutter.log" 2>&1 &
mutter_pid=$!
x_display=""
mutter_ready() {
    [[ -S $XDG_RUNTIME_DIR/$wayland_socket ]] || return 1
    x_display=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$tmp/mutter.log" | head -n 1)
    [[ -n $x_display ]] && compgen -G "$XDG_RUNTIME_DIR/.mutter-Xwaylandauth.*" >/dev/null
}
wait_until 20 mutter_ready || fail "mutter did not offer a Wayland socket and an X display"
export XAUTHORITY
XAUTHORITY=$(compgen -G "$XDG_RUNTIME_DIR/.mutter-Xwaylandauth.*" | head -n 1)
export DISPLAY=$x_display
x_ready() { x xwininfo -root >/dev/null 2>&1; }
wait_until 20 x_ready || fail "cannot reach XWayland on $DISPLAY"
unset DISPLAY XAUTHORITY_UNUSED

# ---- chat server and the program ------------------------------------------------
step="start the chat server"
start_chat_server "$chatserver_exe" "$tmp" 127.62 "$bot1" "$bot2" ||
    fail "the chat server could not listen: $(cat "$tmp/chatserver.err")"
server_pid=$chat_server_pid
cp "$vexalone_exe" "$tmp/app/vexalone"
cp "$window_module" "$tmp/app/"
write_bot_config "$tmp/app/Config.ini" 1000 "$home" "$home"
unset chat_password1 chat_password2

log_lines() { wc -l <"$tmp/chatserver.log"; }
logged_since() { tail -n +$(($1 + 1)) "$tmp/chatserver.log" | grep -Fxq -- "$2"; }
await_logins() {
    local line
    for line in "JOIN $bot1 $home" "JOIN $bot2 $home"; do
        wait_until 15 logged_since "$1" "$line" || fail "the server log has no '$line' within 15 s"
    done
}

# start_app NAME=VALUE...: the copy in its folder, in the Wayland session, with the
# given variables added.
start_app() {
    (cd "$tmp" && exec env WAYLAND_DISPLAY="$wayland_socket" XDG_SESSION_TYPE=wayland "$@" \
        "$tmp/app/vexalone" --no-log) >"$app_log" 2>&1 &
    app_pid=$!
    app_must_run=1
}
# The platform plugin the program mapped: xcb, wayland, or both or none.
plugins_mapped() {
    local maps found=()
    maps=$(cat "/proc/$app_pid/maps" 2>/dev/null) || return 1
    [[ $maps == */libqxcb.so* ]] && found+=(xcb)
    [[ $maps =~ /libqwayland-[a-z]+\.so ]] && found+=(wayland)
    echo "${found[*]}"
}
plugin_loaded() { [[ -n $(plugins_mapped) ]]; }

# The tray icon that Qt registered with the watcher: its bus name and object path.
item_service="" item_path=""
icon_registered() {
    local line
    line=$(grep -vx ready "$tmp/watcher.log" | tail -n 1)
    [[ -n $line ]] || return 1
    # "NAME" or "NAME/PATH", as the item registered itself.
    item_service=${line%%/*}
    item_path=/StatusNotifierItem
    [[ $line == */* ]] && item_path=/${line#*/}
    # The item of this copy: its bus name belongs to this process.
    local owner
    owner=$(x dbus-send --session --dest=org.freedesktop.DBus --print-reply / \
        org.freedesktop.DBus.GetConnectionUnixProcessID "string:$item_service" 2>/dev/null |
        awk '/uint32/ { print $2 }')
    [[ $owner == "$app_pid" ]]
}
click_icon() {
    x dbus-send --session --type=method_call --dest="$item_service" "$item_path" \
        org.kde.StatusNotifierItem.Activate int32:0 int32:0
}

# ---- 1. through XWayland -----------------------------------------------------------
step="1: start vexalone as a Wayland session starts it"
mark=$(log_lines)
start_app DISPLAY="$x_display" XAUTHORITY="$XAUTHORITY"
wait_until 15 plugin_loaded || fail "no Qt platform plugin mapped within 15 s"
[[ $(plugins_mapped) == xcb ]] || fail "the program mapped '$(plugins_mapped)', not Qt's X11 plugin alone"
echo "wayland e2e: QT_QPA_PLATFORM unset in a Wayland session: $(plugins_mapped)"
await_logins "$mark"

step="1: the window is shown through XWayland"
export DISPLAY=$x_display
win=""
find_window() {
    win=$(x xdotool search --onlyvisible --name "^${caption//./\\.}\$" 2>/dev/null | head -n 1 || true)
    [[ -n $win ]]
}
wait_until 15 find_window || fail "no viewable window named '$caption' on XWayland"
map_state() { x xwininfo -id "$1" 2>/dev/null | sed -n 's/^ *Map State: *//p'; }
wm_state() {
    local out
    out=$(x xprop -id "$1" WM_STATE 2>/dev/null) || { echo none; return; }
    case $out in
        *"window state: Normal"*) echo Normal ;;
        *"window state: Iconic"*) echo Iconic ;;
        *"window state: Withdrawn"*) echo Withdrawn ;;
        *) echo none ;;
    esac
}
position() {
    x xwininfo -id "$1" | awk -F: '/Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
        /^ *Width/ { w = $2 } /^ *Height/ { h = $2 } END { print x + 0, y + 0, w + 0, h + 0 }'
}
shown() { [[ $(map_state "$win") == IsViewable && $(wm_state "$win") == Normal ]]; }
wait_until 10 shown || fail "the window is not shown: map state $(map_state "$win"), WM_STATE $(wm_state "$win")"

step="1: WM_CLASS is what the desktop entry names"
wm_class=$(x xprop -id "$win" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = //p')
startup_wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_entry")
[[ -n $startup_wm_class ]] || fail "$desktop_entry has no StartupWMClass="
[[ $wm_class == "\"$startup_wm_class\", \"$startup_wm_class\"" ]] ||
    fail "WM_CLASS is $wm_class, the desktop entry's StartupWMClass is $startup_wm_class"

step="1: the frame is centred"
# The frame's size is known once mutter has framed the window; the program then
# centres it. Measured on the client window: its centre lies below the screen's by
# half the title bar.
centred() {
    read -r wx wy ww wh < <(position "$win")
    local dx=$((wx + ww / 2 - screen_w / 2)) dy=$((wy + wh / 2 - screen_h / 2))
    ((dx >= -2 && dx <= 2 && dy >= 0 && dy <= 40))
}
wait_until 10 centred || fail "the window at $(position "$win") on a ${screen_w}x${screen_h} screen is not centred"
read -r start_x start_y win_w win_h < <(position "$win")
echo "wayland e2e: XWayland window at ${start_x},${start_y}, ${win_w}x${win_h}, WM_CLASS $wm_class"

step="1: the tray icon is registered"
wait_until 10 icon_registered || fail "no StatusNotifierItem of this copy registered: $(cat "$tmp/watcher.log")"

hidden() {
    local state
    state=$(wm_state "$win")
    [[ $(map_state "$win") == IsUnMapped && ($state == none || $state == Withdrawn) ]]
}
for ((cycle = 1; cycle <= cycles; cycle++)); do
    step="1: cycle $cycle: minimising hides the window behind the icon"
    x xdotool windowminimize "$win"
    wait_until 10 hidden || fail "not hidden: map state $(map_state "$win"), WM_STATE $(wm_state "$win")"
    step="1: cycle $cycle: a click on the icon brings it back where it was"
    click_icon
    wait_until 10 shown || fail "not back: map state $(map_state "$win"), WM_STATE $(wm_state "$win")"
    at_start() { [[ $(position "$win") == "$start_x $start_y $win_w $win_h" ]]; }
    # mutter may place the mapped window first; the program's move follows.
    wait_until 5 at_start ||
        fail "back at $(position "$win"), was at $start_x $start_y $win_w $win_h before the hide"
done
echo "wayland e2e: $cycles hide and restore cycles through XWayland, the window stayed at ${start_x},${start_y}"

step="1: the File menu's Exit ends the program with status 0"
x xdotool windowactivate --sync "$win" 2>/dev/null || true
x xdotool key --window "$win" --delay 100 alt+f
sleep 0.5
x xdotool key --delay 100 x
app_ended() { ! alive "$app_pid"; }
app_must_run=""
wait_until 10 app_ended || fail "vexalone still runs 10 s after Exit was chosen"
status=0
wait "$app_pid" || status=$?
app_pid=""
((status == 0)) || fail "vexalone ended with status $status"
unset DISPLAY

# ---- 2. native Wayland ------------------------------------------------------------------
step="2: start vexalone with QT_QPA_PLATFORM=wayland"
mark=$(log_lines)
start_app QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 DISPLAY="$x_display" XAUTHORITY="$XAUTHORITY"
wait_until 15 plugin_loaded || fail "no Qt platform plugin mapped within 15 s"
[[ $(plugins_mapped) == wayland ]] || fail "the program mapped '$(plugins_mapped)', not Qt's Wayland plugin alone"
echo "wayland e2e: QT_QPA_PLATFORM=wayland: $(plugins_mapped)"
await_logins "$mark"

step="2: the app_id is the desktop entry's name"
# WAYLAND_DEBUG traces every request and event of the client on standard error.
toplevels() { grep -c "xdg_toplevel@[0-9]*\.set_app_id(\"$app_id\")" "$app_log" || true; }
# A toplevel is on the screen once the compositor says its surface entered an output.
entered() { grep -c 'wl_surface@[0-9]*\.enter(wl_output@' "$app_log" || true; }
has_toplevel() { (($(toplevels) >= 1)); }
wait_until 10 has_toplevel || fail "no xdg_toplevel with app_id $app_id: $(grep -m 3 set_app_id "$app_log" || true)"
on_screen() { (($(entered) >= 1)); }
wait_until 10 on_screen || fail "the window's surface never entered an output"
grep -q "set_title(\"$caption\")" "$app_log" || fail "the toplevel is not titled '$caption'"

step="2: a click on the icon maps the window anew"
wait_until 10 icon_registered || fail "no StatusNotifierItem of this copy registered: $(cat "$tmp/watcher.log")"
before_toplevels=$(toplevels) before_entered=$(entered)
click_icon
remapped() { (($(toplevels) > before_toplevels && $(entered) > before_entered)); }
wait_until 10 remapped || fail "the click did not map a new toplevel that entered an output"
echo "wayland e2e: native Wayland: toplevels with app_id $app_id: $before_toplevels, after the click $(toplevels)"
grep -q 'xdg_activation_v1@[0-9]*\.activate(' "$app_log" &&
    echo "wayland e2e: the new toplevel asked for activation with an xdg-activation token" ||
    echo "wayland e2e: the new toplevel made no xdg-activation request (Qt had no token)"

step="2: SIGTERM ends the program with status 0"
kill -TERM "$app_pid"
app_must_run=""
wait_until 10 app_ended || fail "vexalone still runs 10 s after SIGTERM"
status=0
wait "$app_pid" || status=$?
app_pid=""
((status == 0)) || fail "vexalone ended with status $status"

echo "wayland e2e: all steps passed"
