# Steps of run_e2e.sh for the tray icon, sourced by it once its own steps have passed: it
# uses that script's session (Xvfb, openbox, trayer), chat server and helpers.
#
# 10. The icon's look follows the accounts (measured on the icon's pixels in trayer's
#     panel), and the context menu's entries act.
# 11. --hidden with a notification area: the window stays hidden until the icon is
#     double-clicked.
# 12. --autostart on --hidden: the entry has TryExec and starts the window hidden.
# 13. A StatusNotifierItem host (a watcher on a private session bus): the item registers,
#     its menu lists the four entries and they act, Activate restores, the tooltip has a
#     line per account.
# 14. --hidden with no notification area at all: the window is shown.

# start_app_with ARGUMENT...: as start_app, with arguments for the program; the
# variables in tray_app_env (NAME=VALUE) are added to its environment.
tray_app_env=()
start_app_with() {
    (cd "$tmp" && exec env "${tray_app_env[@]}" "$tmp/app/vexalone" "$@") >"$app_log" 2>&1 &
    app_pid=$!
    app_must_run=1
}

# measure_look: sets look to "all", "some" or "none", measured on the icon's pixels: the
# program's icon is light blue and white on navy; "some" adds an amber badge, "none" greys
# it and adds a red badge. icon_pixels says what was counted.
icon_pixels="" look=""
count_pixels() {
    x convert "$1" -fx "$2 ? 1 : 0" -format '%[fx:round(mean * w * h)]' info:
}
measure_look() {
    local blue amber red
    look=unknown
    x import -window "$icon" "$tmp/icon.png" 2>/dev/null || return 1
    blue=$(count_pixels "$tmp/icon.png" 'b > 0.75 && r < 0.5')
    amber=$(count_pixels "$tmp/icon.png" 'r > 0.8 && g > 0.5 && g < 0.8 && b < 0.25')
    red=$(count_pixels "$tmp/icon.png" 'r > 0.7 && g < 0.3 && b < 0.3')
    icon_pixels="light blue $blue, amber $amber, red $red ($(x identify -format '%wx%h' "$tmp/icon.png"))"
    if ((blue >= 10 && amber == 0 && red == 0)); then
        look=all
    elif ((blue >= 10 && amber >= 4 && red == 0)); then
        look=some
    elif ((blue == 0 && amber == 0 && red >= 4)); then
        look=none
    fi
}
icon_looks() { measure_look && [[ $look == "$1" ]]; }
await_look() {
    step="$1"
    wait_until 10 icon_looks "$2" || fail "the icon does not look '$2': $icon_pixels"
    echo "e2e: icon looks '$2': $icon_pixels"
}

# tray_menu KEY: a right click on the icon opens its context menu (a new popup window);
# KEY chooses an entry by its access key, and the menu closes. The first synthetic right
# click after the window was hidden or shown often opens no menu under Xvfb and openbox
# (a second one always did so far); the click is repeated, up to three times, and each
# miss is printed.
tray_menu() {
    local attempt
    windows_before=$(visible_app_windows)
    for attempt in 1 2 3; do
        x xdotool mousemove $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click 3
        wait_until 2 new_popup && break
        echo "e2e: $step: right click $attempt on the icon opened no menu"
        x xdotool mousemove 0 767
    done
    [[ -n $popup ]] || fail "three right clicks on the icon opened no menu (windows before: $windows_before;" \
        "now: $(visible_app_windows))"
    [[ $(x xwininfo -id "$popup") == *"Override Redirect State: yes"* ]] ||
        fail "the window that the right click opened is not a popup"
    x xdotool key "$1"
    wait_until 5 popup_closed || fail "the tray menu did not close after '$1'"
    x xdotool mousemove 0 767
}

no_window_shows() { ! find_window; }
await_ended() {
    local status=0
    app_must_run=""
    wait_until 10 app_ended || fail "vexalone still runs 10 s after $1"
    wait "$app_pid" || status=$?
    app_pid=""
    ((status == 0)) || fail "vexalone ended with exit status $status after $1"
}

# ---- 10. the icon's looks and its context menu on an XEmbed tray -----------------
app_log="$tmp/vexalone-tray.log"
mark=$(log_lines)
step="10: start vexalone"
start_app
await_window 10
await_logins 10 "$mark"
step="10: the tray icon is in trayer's panel"
wait_until 10 find_icon || fail "no viewable icon window of vexalone in trayer's panel"
await_look "10: every account in its channel: the icon as it is" all
x import -window "$icon" "$build_dir/e2e-tray-all.png"

step="10: Disconnect Bot 2 from the File menu: the icon gets an amber badge"
mark=$(log_lines)
open_file_menu
x xdotool key --delay 80 2 2 Return
wait_until 5 popup_closed || fail "the File menu did not close after Return"
wait_until 10 logged_since "$mark" "DISCONNECT $bot2" || fail "no 'DISCONNECT $bot2' within 10 s"
await_look "10: one account stopped: an amber badge" some
x import -window "$icon" "$build_dir/e2e-tray-some.png"

step="10: the tray menu's Disconnect All"
mark=$(log_lines)
tray_menu d
wait_until 10 logged_since "$mark" "DISCONNECT $bot1" || fail "no 'DISCONNECT $bot1' within 10 s"
await_look "10: no account in its channel: greyed, with a red badge" none
x import -window "$icon" "$build_dir/e2e-tray-none.png"
(($(count_since "$mark" "LOGIN $bot1") == 0)) || fail "bot 1 logged in again after Disconnect All"

step="10: the tray menu's Connect All"
mark=$(log_lines)
tray_menu c
await_logins 10 "$mark"
await_look "10: both back in their channels: the icon as it is" all

step="10: the tray menu's Hide hides the window"
tray_menu h
wait_until 10 hidden ||
    fail "the window is not hidden: map state $(map_state "$win"), WM_STATE $(wm_state "$win")"

step="10: the tray menu's Show brings it back, active"
tray_menu s
wait_until 10 shown ||
    fail "the window did not come back: map state $(map_state "$win"), WM_STATE $(wm_state "$win")"
wait_until 5 is_active || fail "the window shown from the tray menu is not the active window"

step="10: the tray menu's Exit ends vexalone"
mark=$(log_lines)
tray_menu x
await_ended "the tray menu's Exit"
for line in "DISCONNECT $bot1" "DISCONNECT $bot2"; do
    wait_until 5 logged_since "$mark" "$line" || fail "no '$line' after Exit"
done

# ---- 11. --hidden with a notification area ---------------------------------------
app_log="$tmp/vexalone-hidden.log"
mark=$(log_lines)
step="11: --hidden logs both accounts in with no window shown"
start_app_with --hidden
await_logins 11 "$mark"
wait_until 10 find_icon || fail "no viewable icon window of vexalone in trayer's panel"
no_window_shows || fail "a window shows although vexalone was started with --hidden"

step="11: a double-click on the icon shows the window"
x xdotool mousemove $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click --repeat 2 --delay 80 1
await_window 11
wait_until 5 is_active || fail "the window shown from the tray is not the active window"
close_app 11

# ---- 12. --autostart on --hidden --------------------------------------------------
step="12: --autostart on --hidden writes an entry with --hidden and TryExec"
said=$(cd "$tmp" && x "$tmp/app/vexalone" --autostart on --hidden) || fail "--autostart on --hidden ended with status $?"
[[ $said == "Autostart on: $entry starts $tmp/app/vexalone --hidden at login." ]] ||
    fail "--autostart on --hidden said: $said"
grep -qxF "TryExec=$tmp/app/vexalone" "$entry" || fail "no TryExec naming the program in: $(cat "$entry")"
grep -qxF "Exec=$tmp/app/vexalone --hidden" "$entry" || fail "the Exec line is not the program with --hidden: $(cat "$entry")"
validation=$(desktop-file-validate "$entry" 2>&1) && [[ -z $validation ]] || fail "desktop-file-validate: $validation"

step="12: the session's autostart starts vexalone hidden behind the icon"
mark=$(log_lines)
XDG_CONFIG_DIRS="$tmp/no-system-config" x "$xdg_autostart" >"$tmp/autostart-hidden.log" 2>&1 ||
    fail "openbox-xdg-autostart failed: $(cat "$tmp/autostart-hidden.log")"
# The copy has no window to name its process; it is the one running the copied program.
find_autostarted() {
    local proc
    for proc in /proc/[0-9]*; do
        if [[ $(readlink "$proc/exe" 2>/dev/null) == "$tmp/app/vexalone" ]]; then
            autostarted_pid=${proc#/proc/}
            return 0
        fi
    done
    return 1
}
wait_until 20 find_autostarted || fail "no copy of vexalone runs after the autostart"
await_logins 12 "$mark"
cmdline=$(tr '\0' '|' <"/proc/$autostarted_pid/cmdline")
[[ $cmdline == "$tmp/app/vexalone|--hidden|" ]] || fail "the autostarted copy runs as '$cmdline'"
wait_until 10 find_icon || fail "no viewable icon window of vexalone in trayer's panel"
no_window_shows || fail "a window shows although the entry starts vexalone with --hidden"

step="12: the tray menu's Exit ends the autostarted copy"
mark=$(log_lines)
tray_menu x
autostarted_ended() { ! alive "$autostarted_pid"; }
wait_until 10 autostarted_ended || fail "the autostarted copy still runs 10 s after the tray menu's Exit"
autostarted_pid=""
wait_until 5 logged_since "$mark" "DISCONNECT $bot1" || fail "no 'DISCONNECT $bot1' after Exit"
said=$(x "$tmp/app/vexalone" --autostart off) || fail "--autostart off ended with status $?"

# ---- 13. a StatusNotifierItem host on a private session bus -----------------------
step="13: a private session bus with a StatusNotifierItem watcher"
sni_host=("/usr/bin/python3" "$script_dir/sni_host.py")
/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null ||
    fail "/usr/bin/python3 lacks dbus or gi (tools/install-deps.sh --tests installs python3-dbus python3-gi)"
sni_bus="unix:path=$tmp/runtime/sni-bus"
dbus-daemon --session --address="$sni_bus" --fork --print-pid=1 >"$tmp/sni-bus.pid" 2>"$tmp/sni-bus.err" ||
    fail "dbus-daemon did not start: $(cat "$tmp/sni-bus.err")"
sni_bus_pid=$(<"$tmp/sni-bus.pid")
export DBUS_SESSION_BUS_ADDRESS=$sni_bus
"${sni_host[@]}" watch >"$tmp/sni-watch.out" 2>"$tmp/sni-watch.err" &
sni_watcher_pid=$!
watcher_ready() { [[ $(head -n 1 "$tmp/sni-watch.out") == ready ]]; }
wait_until 10 watcher_ready || fail "the watcher did not start: $(cat "$tmp/sni-watch.err")"

step="13: vexalone --hidden registers its item with the watcher, and shows no window"
app_log="$tmp/vexalone-sni.log"
mark=$(log_lines)
start_app_with --hidden
sni_item=""
item_registered() {
    sni_item=$(sed -n 2p "$tmp/sni-watch.out")
    [[ -n $sni_item ]]
}
wait_until 10 item_registered || fail "no item registered with the watcher: $(cat "$tmp/sni-watch.err")"
echo "e2e: StatusNotifierItem $sni_item"
await_logins 13 "$mark"
no_window_shows || fail "a window shows although vexalone was started with --hidden"

step="13: the item's menu lists Show, Connect All, Disconnect All and Exit"
sni_menu() { x "${sni_host[@]}" menu "$sni_item" | paste -sd '|' -; }
[[ $(sni_menu) == "Show|Connect All|Disconnect All|-|Exit" ]] || fail "the item's menu is: $(sni_menu)"

step="13: the item's tooltip has a line per account"
in_channel_tooltip() {
    tooltip=$(x "${sni_host[@]}" tooltip "$sni_item")
    [[ $tooltip =~ ^"VeXaLoNe v1.4 - Bots Logged In: $bot1, $bot2"$'\n'"$bot1: in its channel since "[0-2][0-9]:[0-5][0-9]$'\n'"$bot2: in its channel since "[0-2][0-9]:[0-5][0-9]$ ]]
}
tooltip=""
wait_until 10 in_channel_tooltip || fail "the item's tooltip is: $tooltip"

step="13: Activate (a click on the icon) shows the window"
x "${sni_host[@]}" activate "$sni_item" || fail "Activate failed"
await_window 13
wait_until 5 is_active || fail "the window shown by Activate is not the active window"
[[ $(sni_menu) == "Hide|Connect All|Disconnect All|-|Exit" ]] || fail "with the window shown, the menu is: $(sni_menu)"

step="13: the menu's Disconnect All"
mark=$(log_lines)
x "${sni_host[@]}" click "$sni_item" "Disconnect All" || fail "choosing Disconnect All failed"
for line in "DISCONNECT $bot1" "DISCONNECT $bot2"; do
    wait_until 10 logged_since "$mark" "$line" || fail "no '$line' after Disconnect All"
done
stopped_tooltip() {
    tooltip=$(x "${sni_host[@]}" tooltip "$sni_item")
    [[ $tooltip == *$'\n'"$bot1: stopped by the user since "*$'\n'"$bot2: stopped by the user since "* ]]
}
wait_until 10 stopped_tooltip || fail "after Disconnect All the item's tooltip is: $tooltip"

step="13: the menu's Connect All"
mark=$(log_lines)
x "${sni_host[@]}" click "$sni_item" "Connect All" || fail "choosing Connect All failed"
await_logins 13 "$mark"

step="13: the menu's Hide, then Show"
x "${sni_host[@]}" click "$sni_item" "Hide" || fail "choosing Hide failed"
wait_until 10 hidden ||
    fail "the window is not hidden: map state $(map_state "$win"), WM_STATE $(wm_state "$win")"
x "${sni_host[@]}" click "$sni_item" "Show" || fail "choosing Show failed"
wait_until 10 shown ||
    fail "the window did not come back: map state $(map_state "$win"), WM_STATE $(wm_state "$win")"

step="13: the menu's Exit ends vexalone"
mark=$(log_lines)
x "${sni_host[@]}" click "$sni_item" "Exit" || fail "choosing Exit failed"
await_ended "the item's Exit"
wait_until 5 logged_since "$mark" "DISCONNECT $bot1" || fail "no 'DISCONNECT $bot1' after Exit"
stop "$sni_watcher_pid"
sni_watcher_pid=""
kill -TERM "$sni_bus_pid" 2>/dev/null || true
sni_bus_pid=""
export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/runtime/no-session-bus"

# ---- 14. --hidden with no notification area ----------------------------------------
step="14: with trayer gone there is no notification area"
stop "$trayer_pid"
trayer_pid=""
app_log="$tmp/vexalone-no-tray.log"
mark=$(log_lines)
start_app_with --hidden
await_window 14
await_logins 14 "$mark"
close_app 14
