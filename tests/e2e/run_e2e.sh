#!/usr/bin/env bash
# End-to-end test in a real X session: a private Xvfb with openbox and a trayer
# notification area, the local chat server on a loopback address of its own, and
# a copy of vexalone, with its window's module beside it, configured for two accounts on it. It checks what a user
# sees and does: the window and its client area, its frame centred on the screen,
# both logins, a second copy with the same accounts ending after its message box (and
# on SIGTERM while the box is up) when the running copy cannot answer it,
# a line sent from the send box, the File menu's Disconnect/Connect
# Bot 2, hiding to the tray icon and back by a double-click or by starting the program
# again, closing the window,
# and the session's XDG autostart starting the entry that --autostart on wrote
# (removed again by --autostart off); then the tray icon's steps of tray_steps.sh (its
# looks, its context menu, --hidden, and a StatusNotifierItem host on a private bus). In between, and again
# in a second run under Qt's GTK platform theme in dark mode, it measures on the
# window's pixels that the labels, the typed text, the caret and the selection
# keep a readable contrast.
#
# Usage: run_e2e.sh VEXALONE WINDOW_MODULE CHATSERVER BUILD_DIR
# Leaves BUILD_DIR/e2e-screenshot.png (the screen with the window restored) and
# BUILD_DIR/e2e-dark-screenshot.png (the second run, with text in the send box),
# or BUILD_DIR/e2e-failure-screenshot.png when a step fails.
set -euo pipefail
export LC_ALL=C

if [[ $# -ne 4 ]]; then
    echo "usage: $0 VEXALONE WINDOW_MODULE CHATSERVER BUILD_DIR" >&2
    exit 2
fi
step="start"
fail() {
    echo "e2e FAILED at step '$step': $*" >&2
    exit 1
}

# A missing tool is a failure, not a skip: a skipped run would look like a pass.
missing=()
for tool in Xvfb xauth openbox trayer xdotool xwininfo xprop import convert compare identify timeout od \
    desktop-file-validate flock; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
# What an openbox session runs to start the XDG autostart entries (it needs python3-xdg).
xdg_autostart=$(compgen -G "/usr/lib/*/openbox-xdg-autostart" | head -n 1 || true)
if [[ -z $xdg_autostart ]] || ! "$xdg_autostart" --version >/dev/null 2>&1; then
    missing+=(openbox-xdg-autostart)
fi
if [[ ${#missing[@]} -gt 0 ]]; then
    fail "missing tools: ${missing[*]} (tools/install-deps.sh --tests installs them:" \
        "xvfb xauth openbox trayer xdotool x11-utils imagemagick desktop-file-utils python3-xdg)"
fi

vexalone_exe=$(realpath "$1")
window_module=$(realpath "$2")
chatserver_exe=$(realpath "$3")
build_dir=$(realpath "$4")
script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The picture that the client area draws from its top-left corner; comparing the
# window's pixels with it tells where the client area starts.
picture="$script_dir/../../assets/background.jpg"

readonly caption="VeXaLoNe v1.4 By ZaNTe"
readonly client_w=275 client_h=264
# Send box and chat panes, in pixels from the client area's top-left corner.
readonly send_x=8 send_y=232 send_w=256 send_h=20
readonly pane_x=8 pane1_y=24 pane2_y=136 pane_w=257 pane_h=89
readonly label_x=8 label1_y=8 label2_y=120 label_w=81 label_h=17
readonly bot1=E2eIdlerOne bot2=E2eIdlerTwo
readonly home1="E2E Lounge One" home2="E2E Lounge Two"
# WCAG 2's least contrast ratios for normal text and for the parts of a control.
readonly min_contrast=4.5 min_caret_contrast=3

screenshot="$build_dir/e2e-screenshot.png"
failure_screenshot="$build_dir/e2e-failure-screenshot.png"
dark_screenshot="$build_dir/e2e-dark-screenshot.png"
rm -f "$screenshot" "$failure_screenshot" "$dark_screenshot"


[[ -x $vexalone_exe ]] || fail "not an executable: $vexalone_exe"
[[ -f $window_module ]] || fail "no window module: $window_module"
[[ -x $chatserver_exe ]] || fail "not an executable: $chatserver_exe"
[[ -f $picture ]] || fail "background picture not found: $picture"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vexalone-e2e.XXXXXX")
chmod 700 "$tmp"
mkdir -m 700 "$tmp/home" "$tmp/runtime" "$tmp/app"
server_log="$tmp/chatserver.log"
app_log="$tmp/vexalone.log"

xvfb_pid="" openbox_pid="" trayer_pid="" server_pid="" app_pid="" second_pid="" autostarted_pid=""
display_up=""

source "$script_dir/../support/chat_scene.sh"

cleanup() {
    local rc=$?
    trap - EXIT
    if [[ $rc -ne 0 ]]; then
        if [[ -n $display_up ]]; then
            timeout 10 import -window root "$failure_screenshot" 2>/dev/null &&
                echo "e2e: screenshot of the failure: $failure_screenshot" >&2
        fi
        if [[ -f $server_log ]]; then
            echo "---- chat server log (last 40 lines) ----" >&2
            tail -n 40 "$server_log" >&2
        fi
        if [[ -f $app_log ]]; then
            echo "---- vexalone output (last 40 lines) ----" >&2
            tail -n 40 "$app_log" >&2
        fi
    fi
    stop "$app_pid"
    stop "$second_pid"
    stop "$autostarted_pid"
    stop "${sni_watcher_pid:-}"
    [[ -z ${sni_bus_pid:-} ]] || kill -TERM "$sni_bus_pid" 2>/dev/null || true
    stop "$trayer_pid"
    stop "$openbox_pid"
    stop "$server_pid"
    stop "$xvfb_pid"
    rm -rf "$tmp"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Every X call is bounded, so a stuck server ends the test instead of hanging it.
x() { timeout -k 2 15 "$@"; }

now_ms() { echo $((${EPOCHREALTIME/./} / 1000)); }

# wait_until SECONDS COMMAND...: polls COMMAND every 0.1 s; false on timeout. While
# vexalone is expected to run, its early end fails the step at once.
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

# ---- X server, window manager, notification area ----------------------------
step="start the X session"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
export XAUTHORITY="$tmp/Xauthority"
# Xvfb accepts every cookie in its -auth file whatever display the entry names;
# the entry for the real display number is added once Xvfb has chosen it.
touch "$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
: >"$tmp/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -auth "$XAUTHORITY" -screen 0 1024x768x24 -dpi 96 \
    3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
display_number() { [[ $(cat "$tmp/display") =~ ^[0-9]+$ ]]; }
wait_until 10 display_number || fail "Xvfb did not report a display number: $(cat "$tmp/xvfb.log")"
display=":$(<"$tmp/display")"
xauth -q -f "$XAUTHORITY" add "$display" MIT-MAGIC-COOKIE-1 "$cookie"
export DISPLAY=$display
x_ready() { x xwininfo -root >/dev/null 2>&1; }
wait_until 10 x_ready || fail "cannot connect to Xvfb on $DISPLAY"
display_up=1

# The X clients get a private home and session: nothing of the caller's desktop
# (its session bus with a tray watcher, its Qt settings) may take part.
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime"
export XDG_CONFIG_HOME="$tmp/home/.config" XDG_CACHE_HOME="$tmp/home/.cache" XDG_DATA_HOME="$tmp/home/.local/share"
export XDG_STATE_HOME="$tmp/home/.local/state"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/runtime/no-session-bus"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY SESSION_MANAGER QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_SCALE_FACTOR \
    QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI

step="start openbox"
openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
openbox_pid=$!
wm_ready() {
    local out
    out=$(x xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) || return 1
    [[ $out == *"window id #"* ]]
}
wait_until 10 wm_ready || fail "openbox did not come up: $(cat "$tmp/openbox.log")"

step="start trayer"
trayer --edge top --align right --widthtype request --height 24 --SetDockType true >"$tmp/trayer.log" 2>&1 &
trayer_pid=$!
panel_id() {
    local tree
    tree=$(x xwininfo -root -tree 2>/dev/null) || return 1
    awk '/\("panel" "trayer"\)/ { print $1; exit }' <<<"$tree"
}
trayer_ready() { [[ -n $(panel_id) ]]; }
wait_until 10 trayer_ready || fail "trayer's panel did not appear: $(cat "$tmp/trayer.log")"

# ---- chat server and the program ----------------------------------------------
step="start the chat server"
start_chat_server "$chatserver_exe" "$tmp" 127.61 "$bot1" "$bot2" ||
    fail "the chat server could not listen: $(cat "$tmp/chatserver.err")"
server_pid=$chat_server_pid

cp "$vexalone_exe" "$tmp/app/vexalone"
cp "$window_module" "$tmp/app/"
write_bot_config "$tmp/app/Config.ini" 1000 "$home1" "$home2"
# For step 9: the same accounts in a Config.ini of their own, in a folder whose name
# needs quoting in a desktop entry, with home channels that tell its logins apart.
readonly auto_home1="Autostart Lounge One" auto_home2="Autostart Lounge Two"
mkdir -m 700 "$tmp/my bots"
write_bot_config "$tmp/my bots/Config.ini" 1000 "$auto_home1" "$auto_home2"
unset chat_password1 chat_password2

# The pointer rests in a corner, away from the window and the tray.
x xdotool mousemove 0 767

# start_app [NAME=VALUE...]: starts the copy of vexalone in its folder, with the
# given variables added to its environment; its output goes to $app_log.
start_app() {
    (cd "$tmp" && exec env "$@" "$tmp/app/vexalone") >"$app_log" 2>&1 &
    app_pid=$!
    app_must_run=1
}

# ---- helpers on the log and the screen ----------------------------------------
log_lines() { wc -l <"$server_log"; }
# The log lines after the first MARK lines.
log_since() { tail -n +$(($1 + 1)) "$server_log"; }
# How often LINE stands in the log after the first MARK lines (grep -c reads all
# of its input, so the writer of the pipe never dies of SIGPIPE under pipefail).
count_since() { log_since "$1" | grep -Fxc -- "$2" || true; }
logged_since() { (($(count_since "$1" "$2") > 0)); }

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
map_state() {
    local out
    out=$(x xwininfo -id "$1" 2>/dev/null) || { echo gone; return; }
    sed -n 's/^ *Map State: *//p' <<<"$out"
}
# Absolute position and size of a window: "X Y W H".
geometry() {
    local out
    out=$(x xwininfo -id "$1") || return 1
    awk -F: '/Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
             /^ *Width/ { w = $2 } /^ *Height/ { h = $2 }
             END { print x + 0, y + 0, w + 0, h + 0 }' <<<"$out"
}
in_client_list() {
    local list pattern
    list=$(x xprop -root _NET_CLIENT_LIST 2>/dev/null) || return 1
    pattern="[#,] $(printf '0x%x' "$1")(,|\$)"
    [[ $list =~ $pattern ]]
}
active_window() {
    local out
    out=$(x xprop -root _NET_ACTIVE_WINDOW 2>/dev/null) || return 1
    [[ $out =~ (0x[0-9a-f]+) ]] && echo $((BASH_REMATCH[1]))
}
visible_app_windows() { x xdotool search --onlyvisible --class '^vexalone$' 2>/dev/null | sort -n || true; }

# Root-mean-square difference (0..1) between a part of one picture and a part of
# another, each given as WxH+X+Y.
part_difference() {
    local out
    x convert "$1" -crop "$2" +repage "$tmp/part-a.png"
    x convert "$3" -crop "$4" +repage "$tmp/part-b.png"
    out=$(x compare -metric RMSE "$tmp/part-a.png" "$tmp/part-b.png" null: 2>&1 || true)
    [[ $out =~ \(([0-9.e+-]+)\) ]] || { echo 1; return; }
    echo "${BASH_REMATCH[1]}"
}
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 <= b + 0) }'; }

# awk functions for colours given as #RRGGBB: WCAG 2 relative luminance and
# contrast ratio.
readonly wcag_awk='
function hex(s,    i, v) {
    v = 0
    for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789ABCDEF", toupper(substr(s, i, 1))) - 1
    return v
}
function channel(c) { c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4 }
function luminance(rgb,    r, g, b) {
    r = channel(hex(substr(rgb, 2, 2)))
    g = channel(hex(substr(rgb, 4, 2)))
    b = channel(hex(substr(rgb, 6, 2)))
    return 0.2126 * r + 0.7152 * g + 0.0722 * b
}
function contrast(a, b,    la, lb) {
    la = luminance(a); lb = luminance(b)
    return la > lb ? (la + 0.05) / (lb + 0.05) : (lb + 0.05) / (la + 0.05)
}'
# "dark" or "light" for a colour #RRGGBB: which of black and white text on it
# would contrast more.
tone_of() {
    awk -v c="$1" "$wcag_awk"'
        BEGIN { print (contrast(c, "#FFFFFF") > contrast(c, "#000000") ? "dark" : "light") }'
}
# Reads an ImageMagick histogram (-depth 8 -format %c histogram:info:-) and prints
# "BACKGROUND INK RATIO INK_PIXELS": the most frequent colour, the colour that
# contrasts most with it, their WCAG 2 contrast ratio, and how many pixels are not
# the background colour. Antialiased glyph edges only lie between the two, so the
# ink is the colour that the glyphs' cores are drawn in.
colour_contrast() {
    awk "$wcag_awk"'
        { n = $1 + 0; if (match($0, /#[0-9A-Fa-f]+/) == 0 || RLENGTH != 7) next
          c = toupper(substr($0, RSTART, 7)); count[c] += n; total += n
          if (count[c] > best) { best = count[c]; bg = c } }
        END {
            if (total == 0) { print "none none 0 0"; exit }
            ink = bg; ratio = 1
            for (c in count) if (contrast(c, bg) > ratio) { ratio = contrast(c, bg); ink = c }
            printf "%s %s %.2f %d\n", bg, ink, ratio, total - count[bg]
        }'
}

# measure_part IMAGE WxH+X+Y: colour_contrast of that part of the picture.
measure_part() { x convert "$1" -crop "$2" +repage -depth 8 -format %c histogram:info:- | colour_contrast; }
# send_box_part X W [INSET]: the send box's rows but the INSET top and bottom ones
# (send_inset_y unless given), from column X of the box and W columns wide, as
# WxH+X+Y on the window's picture.
send_box_part() {
    local inset=${3:-$send_inset_y}
    echo "${2}x$((send_h - 2 * inset))+$((send_x + $1))+$((client_top + send_y + inset))"
}
# require_contrast WHAT MEASURED LEAST: MEASURED is colour_contrast's output; the
# ink must contrast with the background by at least LEAST and cover at least a
# few pixels.
require_contrast() {
    local background ink ratio ink_pixels
    read -r background ink ratio ink_pixels <<<"$2"
    echo "e2e: $theme theme: $1: $ink on $background, ${ratio}:1 ($ink_pixels pixels unlike the background)"
    ((ink_pixels >= 8)) || fail "$1: only $ink_pixels pixels differ from the background $background"
    at_most "$3" "$ratio" || fail "$1: $ink on $background has a contrast of ${ratio}:1, below ${3}:1"
}

# Columns and rows of the send box that hold the caret after Home, the typed
# text and the selection's band, which leaves the top and bottom four rows out.
readonly send_inset_y=3 caret_from_x=2 caret_w=4 text_from_x=7 selection_w=60 selection_inset_y=4
theme=""
caret_contrast=""
# The caret is painted as the inverse of the pixels beneath it, and blinks.
caret_shows() {
    x import -window "$win" "$tmp/window.png" 2>/dev/null || return 1
    caret_contrast=$(measure_part "$tmp/window.png" "$(send_box_part "$caret_from_x" "$caret_w")")
    at_most "$min_caret_contrast" "$(cut -d' ' -f3 <<<"$caret_contrast")"
}
# check_readable PREFIX THEME [SCREENSHOT]: measured on the window's pixels, the
# labels' captions, text typed into the send box, its caret and its selection
# contrast with what lies behind them. The text starts with spaces and the caret
# is moved in front of it, so the caret and the glyphs fall into separate columns.
# The send box has the keyboard focus and is emptied afterwards. SCREENSHOT, when
# given, receives the screen with the typed text showing.
check_readable() {
    theme=$2
    step="$1: the labels are readable"
    x import -window "$win" "$tmp/window.png"
    local label_y
    for label_y in "$label1_y" "$label2_y"; do
        require_contrast "label at y ${label_y}" \
            "$(measure_part "$tmp/window.png" "${label_w}x${label_h}+${label_x}+$((client_top + label_y))")" \
            "$min_contrast"
    done

    step="$1: text typed into the send box is readable, and so is its caret"
    x xdotool type --delay 15 "    Readable HIM 0123 lull"
    x xdotool key Home
    # Some picture within 3 s shows the caret; the last one is measured either way.
    wait_until 3 caret_shows || true
    require_contrast "send box caret" "$caret_contrast" "$min_caret_contrast"
    require_contrast "typed text" \
        "$(measure_part "$tmp/window.png" "$(send_box_part "$text_from_x" $((send_w - text_from_x - 2)))")" \
        "$min_contrast"
    if [[ -n ${3:-} ]]; then
        x import -window root "$3"
        echo "e2e: screenshot under the $theme theme $3"
    fi

    step="$1: selected text in the send box is readable"
    x xdotool key ctrl+a
    sleep 0.3
    x import -window "$win" "$tmp/window.png"
    local selection
    selection=$(send_box_part "$text_from_x" "$selection_w" "$selection_inset_y")
    require_contrast "selected text" "$(measure_part "$tmp/window.png" "$selection")" "$min_contrast"
    x xdotool key BackSpace
}

# Pixels of a chat pane in which green clearly outweighs red and blue: the
# connect status lines are written in green, while the background, timestamps,
# red server messages and cyan names are not green-dominant even where antialiased.
status_pixels() {
    x convert "$1" -crop "${pane_w}x${pane_h}+$2+$3" +repage \
        -fx 'g > r + 0.12 && g > b + 0.08 ? 1 : 0' -format '%[fx:round(mean * w * h)]' info:
}

# ---- 1. the window ------------------------------------------------------------
win="" client_top=0 bands_error="" win_x=0 win_y=0 win_w=0 win_h=0
find_window() {
    win=$(x xdotool search --onlyvisible --name "^${caption//./\\.}\$" 2>/dev/null | head -n 1 || true)
    [[ -n $win ]]
}
managed() { [[ $(wm_state "$win") == Normal ]]; }
# Qt draws the widgets inside the one X window, so the client area is measured on
# the window's pixels. Above it is only the menu bar. The client area draws the
# background picture from its top-left corner and the controls leave bands of it
# uncovered: the top 8 rows, the left 8 columns, the right 10 columns and the
# bottom 12 rows. If the window is 275 wide and those bands, taken as if the
# client area were the bottom 264 rows, match the picture's pixels, the client
# area is exactly 275 x 264: one row more or less moves the picture's top edge
# against the menu bar and gives a clear difference, while a match differs by
# nothing but the decoder's rounding.
client_area_matches() {
    local w h band error
    x import -window "$win" "$tmp/window.png" 2>/dev/null || return 1
    read -r w h < <(x identify -format '%w %h' "$tmp/window.png")
    [[ $w -eq $client_w && $h -gt $client_h ]] || { bands_error="window is ${w} x ${h}"; return 1; }
    client_top=$((h - client_h))
    bands_error=""
    for band in "${client_w}x8+0+0" "8x${client_h}+0+0" "10x${client_h}+265+0" "${client_w}x12+0+252"; do
        local size=${band%%+*} offset=${band#*+}
        local bx=${offset%+*} by=${offset#*+}
        error=$(part_difference "$tmp/window.png" "$size+$bx+$((client_top + by))" "$picture" "$band")
        bands_error+=" $band:$error"
        at_most "$error" 0.003 || return 1
    done
}
# await_window PREFIX: vexalone's window appears, is managed and has the client
# area of the layout; sets win, client_top and the window's geometry.
await_window() {
    step="$1: the window appears and is managed"
    wait_until 20 find_window || fail "no visible window captioned '$caption' within 20 s"
    wait_until 10 managed || fail "the window is not managed: WM_STATE is $(wm_state "$win")"
    local pid_prop
    pid_prop=$(x xprop -id "$win" _NET_WM_PID 2>/dev/null || true)
    [[ $pid_prop == *"= $app_pid" ]] || fail "the window captioned '$caption' is not vexalone's ($pid_prop)"

    step="$1: the client area is ${client_w} x ${client_h} pixels"
    wait_until 10 client_area_matches ||
        fail "the window's bottom ${client_h} rows do not show the background picture from its corner" \
            "(differences per band:$bands_error)"
    read -r win_x win_y win_w win_h < <(geometry "$win")
    echo "e2e: window $win at ${win_x},${win_y} ${win_w}x${win_h}, menu bar ${client_top} px, client area ${client_w}x${client_h}"
}

# await_logins PREFIX MARK: both accounts log in and join their home channels,
# after the first MARK lines of the server log.
await_logins() {
    step="$1: both accounts log in and join their home channels"
    local line
    for line in "LOGIN $bot1" "JOIN $bot1 $home1" "LOGIN $bot2" "JOIN $bot2 $home2"; do
        wait_until 15 logged_since "$2" "$line" || fail "the server log has no '$line' within 15 s"
    done
}

step="start vexalone"
start_app
await_window 1

# The frame, title bar included, is centred in the screen's work area (the screen
# less the panel's strut): both margins differ by at most a pixel each way.
step="1: the window's frame is centred on the screen"
frame_offsets=""
frame_centred() {
    local extents area left right top bottom ax ay aw ah x y w h
    extents=$(x xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null) || return 1
    [[ $extents =~ =\ ([0-9]+),\ ([0-9]+),\ ([0-9]+),\ ([0-9]+) ]] || return 1
    left=${BASH_REMATCH[1]} right=${BASH_REMATCH[2]} top=${BASH_REMATCH[3]} bottom=${BASH_REMATCH[4]}
    area=$(x xprop -root _NET_WORKAREA 2>/dev/null) || return 1
    [[ $area =~ =\ ([0-9]+),\ ([0-9]+),\ ([0-9]+),\ ([0-9]+) ]] || return 1
    ax=${BASH_REMATCH[1]} ay=${BASH_REMATCH[2]} aw=${BASH_REMATCH[3]} ah=${BASH_REMATCH[4]}
    read -r x y w h < <(geometry "$win") || return 1
    # Twice the distance between the frame's centre and the work area's.
    local dx=$((2 * (x - left) + w + left + right - 2 * ax - aw))
    local dy=$((2 * (y - top) + h + top + bottom - 2 * ay - ah))
    frame_offsets="frame $((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))"
    frame_offsets+=" in work area ${aw}x${ah}+${ax}+${ay}"
    ((dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2))
}
wait_until 5 frame_centred || fail "the frame is not centred: $frame_offsets"
echo "e2e: $frame_offsets"

# ---- 2. both logins -------------------------------------------------------------
await_logins 2 0
both_panes_show_status() {
    x import -window "$win" "$tmp/window.png" 2>/dev/null || return 1
    pane1_pixels=$(status_pixels "$tmp/window.png" "$pane_x" $((client_top + pane1_y)))
    pane2_pixels=$(status_pixels "$tmp/window.png" "$pane_x" $((client_top + pane2_y)))
    ((pane1_pixels >= 20 && pane2_pixels >= 20))
}
pane1_pixels=0 pane2_pixels=0
wait_until 10 both_panes_show_status ||
    fail "the panes do not both show the green connect lines" \
        "(green pixels: bot 1's pane $pane1_pixels, bot 2's pane $pane2_pixels)"

# ---- 2. a second copy with the same accounts ---------------------------------------
# The running copy is stopped, so that it cannot answer the second's request to bring
# its window forward (step 5 has it answer): the second shows its message box instead.
step="2: a second copy whose holder does not answer says which copy keeps them, and ends"
kill -STOP "$app_pid"
mark=$(log_lines)
(cd "$tmp" && exec "$tmp/app/vexalone") >"$tmp/second.out" 2>"$tmp/second.err" </dev/null &
second_pid=$!
message_box=""
find_message_box() {
    message_box=$(x xdotool search --onlyvisible --name '^VeXaLoNe$' 2>/dev/null | head -n 1 || true)
    [[ -n $message_box ]]
}
wait_until 10 find_message_box || fail "the second copy showed no message box: $(cat "$tmp/second.err")"
said="$bot1 on $chat_address is already kept logged in by another copy of vexalone (PID $app_pid);"
grep -qF -- "$said" "$tmp/second.err" || fail "the second copy said: $(cat "$tmp/second.err")"
x xdotool windowactivate --sync "$message_box"
x xdotool key Return
second_ended() { ! alive "$second_pid"; }
wait_until 10 second_ended || fail "the second copy still runs after its message box was closed"
status=0
wait "$second_pid" || status=$?
second_pid=""
((status == 1)) || fail "the second copy ended with status $status, not 1"
(($(count_since "$mark" "LOGIN $bot1") + $(count_since "$mark" "LOGIN $bot2") == 0)) ||
    fail "the second copy logged in: $(log_since "$mark")"

step="2: SIGTERM ends a second copy whose message box is up, with status 1"
(cd "$tmp" && exec "$tmp/app/vexalone") >"$tmp/second.out" 2>"$tmp/second.err" </dev/null &
second_pid=$!
wait_until 10 find_message_box || fail "the second copy showed no message box: $(cat "$tmp/second.err")"
signalled_ms=$(now_ms)
kill -TERM "$second_pid"
# Within 1 s; the bound is tripled for a loaded machine or a sanitized build, whose exit
# checks for leaks first.
wait_until 3 second_ended || fail "the second copy still runs 3 s after SIGTERM with its message box up"
echo "e2e: the second copy ended $(($(now_ms) - signalled_ms)) ms after SIGTERM"
status=0
wait "$second_pid" || status=$?
second_pid=""
((status == 1)) || fail "the second copy ended with status $status on SIGTERM, not 1"
kill -CONT "$app_pid"

# ---- 3. the send box ------------------------------------------------------------
has_focus() { [[ $(x xdotool getwindowfocus 2>/dev/null) == "$win" ]]; }
focus_send_box() {
    x xdotool mousemove --window "$win" $((send_x + send_w / 2)) $((client_top + send_y + send_h / 2)) click 1
    wait_until 5 has_focus || fail "a click into the send box did not give the window the keyboard focus"
    x xdotool mousemove 0 767
}

step="3: a line typed into the send box goes out through bot 1"
line1="e2e line one $RANDOM"
line2="e2e line two $RANDOM"
mark=$(log_lines)
focus_send_box
x xdotool type --delay 15 "$line1"
x xdotool key Return
wait_until 10 logged_since "$mark" "TALK $bot1 $line1" || fail "no 'TALK $bot1 $line1' within 10 s"

step="3: the send box is emptied after sending"
# Had the first line stayed in the box, the second would arrive appended to it.
x xdotool type --delay 15 "$line2"
x xdotool key Return
wait_until 10 logged_since "$mark" "TALK $bot1 $line2" ||
    fail "the second line did not arrive alone; talk since the first: $(log_since "$mark" | grep '^TALK' || true)"
talk=$(log_since "$mark" | grep '^TALK ' || true)
[[ $talk == "TALK $bot1 $line1"$'\n'"TALK $bot1 $line2" ]] ||
    fail "expected exactly the two lines from bot 1, the server got: $talk"

check_readable 3 light

# ---- 4. the File menu -----------------------------------------------------------
popup="" windows_before=""
new_popup() {
    popup=$(comm -13 <(echo "$windows_before") <(visible_app_windows) | head -n 1)
    [[ -n $popup ]]
}
# open_file_menu: Alt+F must map one new override-redirect window just below
# the menu bar, at the window's left: the File menu.
open_file_menu() {
    local info px py
    windows_before=$(visible_app_windows)
    x xdotool key alt+f
    wait_until 5 new_popup || fail "Alt+F opened no new window"
    info=$(x xwininfo -id "$popup")
    [[ $info == *"Override Redirect State: yes"* ]] || fail "the window that Alt+F opened is not a popup"
    read -r px py _ _ < <(geometry "$popup")
    ((py >= win_y + client_top - 4 && py <= win_y + client_top + 4 && px >= win_x && px < win_x + 20)) ||
        fail "the popup at ${px},${py} is not under the File entry (window at ${win_x},${win_y})"
}
popup_closed() { [[ $(map_state "$popup") != IsViewable ]]; }

step="4: Alt+F, Disconnect Bot 2"
mark=$(log_lines)
open_file_menu
# Access key 2 belongs to Connect Bot 2 and Disconnect Bot 2, so each press only
# moves the highlight: from the top of the menu, the first press reaches Connect
# Bot 2 and the second Disconnect Bot 2; Return chooses it.
x xdotool key --delay 80 2 2 Return
wait_until 5 popup_closed || fail "the File menu did not close after Return"
wait_until 10 logged_since "$mark" "DISCONNECT $bot2" || fail "no 'DISCONNECT $bot2' within 10 s"

step="4: bot 2 stays disconnected"
# With a 1 s watchdog, bot 2 would be back within about a second had the command
# left its watchdog running.
sleep 2.5
(($(count_since "$mark" "LOGIN $bot2") == 0)) || fail "bot 2 logged in again without being asked to"

step="4: Alt+F, Connect Bot 2"
mark2=$(log_lines)
open_file_menu
x xdotool key --delay 80 2 Return
wait_until 5 popup_closed || fail "the File menu did not close after Return"
wait_until 10 logged_since "$mark2" "LOGIN $bot2" || fail "no new 'LOGIN $bot2' within 10 s"
wait_until 10 logged_since "$mark2" "JOIN $bot2 $home2" || fail "no new 'JOIN $bot2 $home2' within 10 s"
(($(count_since "$mark" "DISCONNECT $bot1") == 0)) || fail "bot 1 was disconnected by a bot 2 command"

# ---- 5. minimise to the tray and back ------------------------------------------
step="5: the tray icon is in trayer's panel"
icon="" icon_x=0 icon_y=0 icon_w=0 icon_h=0
find_icon() {
    local panel tree line
    panel=$(panel_id) && [[ -n $panel ]] || return 1
    tree=$(x xwininfo -tree -id "$panel" 2>/dev/null) || return 1
    line=$(grep -m 1 -F '("vexalone" "vexalone")' <<<"$tree" || true)
    [[ $line =~ ^\ *(0x[0-9a-f]+)\ .*\ ([0-9]+)x([0-9]+)[+-][0-9]+[+-][0-9]+\ +\+(-?[0-9]+)\+(-?[0-9]+) ]] || return 1
    icon=${BASH_REMATCH[1]} icon_w=${BASH_REMATCH[2]} icon_h=${BASH_REMATCH[3]}
    icon_x=${BASH_REMATCH[4]} icon_y=${BASH_REMATCH[5]}
    [[ $(map_state "$icon") == IsViewable ]] && ((icon_w >= 8 && icon_h >= 8))
}
wait_until 10 find_icon || fail "no viewable icon window of vexalone in trayer's panel"

step="5: minimising hides the window"
x xdotool windowminimize "$win"
# Only iconified, the window would be unmapped with WM_STATE Iconic and still
# listed by the window manager; hidden by the program, it is withdrawn: no
# WM_STATE (or Withdrawn) and no longer a managed client.
hidden() {
    local state
    state=$(wm_state "$win")
    [[ $(map_state "$win") == IsUnMapped && ($state == none || $state == Withdrawn) ]] && ! in_client_list "$win"
}
wait_until 10 hidden ||
    fail "the window is not hidden: map state $(map_state "$win"), WM_STATE $(wm_state "$win")"
wait_until 5 find_icon || fail "the tray icon went away with the window"

step="5: a single click on the icon leaves the window hidden"
x xdotool mousemove $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click 1
# Longer than the double-click interval, so the next two clicks pair up alone.
sleep 1
hidden || fail "a single click on the icon showed the window"

step="5: a double-click on the icon restores the window"
x xdotool mousemove $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click --repeat 2 --delay 80 1
shown() { [[ $(map_state "$win") == IsViewable && $(wm_state "$win") == Normal ]] && in_client_list "$win"; }
wait_until 10 shown ||
    fail "the window did not come back: map state $(map_state "$win"), WM_STATE $(wm_state "$win")"
is_active() { [[ $(active_window) == "$win" ]]; }
wait_until 5 is_active || fail "the restored window is not the active window"
x xdotool mousemove 0 767
read -r _ _ w_w w_h < <(geometry "$win")
[[ "$w_w $w_h" == "$win_w $win_h" ]] || fail "the restored window is ${w_w}x${w_h}, was ${win_w}x${win_h}"

step="5: starting the program again brings the hidden window back, and the second start ends with status 0"
x xdotool windowminimize "$win"
wait_until 10 hidden ||
    fail "the window is not hidden: map state $(map_state "$win"), WM_STATE $(wm_state "$win")"
mark=$(log_lines)
(cd "$tmp" && exec "$tmp/app/vexalone") >"$tmp/second.out" 2>"$tmp/second.err" </dev/null &
second_pid=$!
wait_until 10 second_ended || fail "the second start still runs after 10 s: $(cat "$tmp/second.err")"
status=0
wait "$second_pid" || status=$?
second_pid=""
((status == 0)) || fail "the second start ended with status $status, not 0: $(cat "$tmp/second.err")"
[[ $(cat "$tmp/second.out") == "vexalone: the window of the running copy (PID $app_pid) was brought forward." ]] ||
    fail "the second start said: $(cat "$tmp/second.out") $(cat "$tmp/second.err")"
wait_until 10 shown ||
    fail "the window did not come back: map state $(map_state "$win"), WM_STATE $(wm_state "$win")"
wait_until 5 is_active || fail "the window brought forward is not the active window"
(($(count_since "$mark" "LOGIN $bot1") + $(count_since "$mark" "LOGIN $bot2") == 0)) ||
    fail "the second start logged in: $(log_since "$mark")"

# ---- 6. screenshot ----------------------------------------------------------------
step="6: screenshot with the window shown"
pane2_filled() {
    x import -window "$win" "$tmp/window.png" 2>/dev/null || return 1
    pane2_pixels=$(status_pixels "$tmp/window.png" "$pane_x" $((client_top + pane2_y)))
    ((pane2_pixels >= 20))
}
wait_until 5 pane2_filled || fail "after the restore, bot 2's pane does not show its connect lines"
x import -window root "$screenshot"
[[ $(x identify -format '%wx%h' "$screenshot") == 1024x768 ]] || fail "the screenshot is not of the whole screen"
echo "e2e: screenshot $screenshot"

# ---- 7. closing the window ends the program --------------------------------------
app_ended() { ! alive "$app_pid"; }
# close_app PREFIX: Alt+F4 is openbox's close binding: the window manager asks the
# window to close (WM_DELETE_WINDOW), as the close button of the frame does. The
# program ends cleanly and both accounts leave the server.
close_app() {
    step="$1: closing the window ends vexalone"
    local mark status=0 line
    mark=$(log_lines)
    x xdotool key alt+F4
    app_must_run=""
    wait_until 10 app_ended || fail "vexalone still runs 10 s after its window was closed"
    wait "$app_pid" || status=$?
    app_pid=""
    ((status == 0)) || fail "vexalone ended with exit status $status"
    for line in "DISCONNECT $bot1" "DISCONNECT $bot2"; do
        wait_until 5 logged_since "$mark" "$line" || fail "no '$line' after the program ended"
    done
    # The accounts' locks go with the program: their files stay, free for the next start.
    local lock locks=0
    for lock in "$XDG_STATE_HOME"/vexalone/*.lock; do
        [[ -f $lock ]] || continue
        locks=$((locks + 1))
        flock --nonblock "$lock" true || fail "$lock is still locked after the program ended"
    done
    ((locks == 2)) || fail "$locks account lock files in $XDG_STATE_HOME/vexalone, not 2"
}
close_app 7

# ---- 8. the window under a dark desktop theme ---------------------------------------
# A GNOME desktop in dark mode runs Qt programs with Qt's GTK platform theme and a
# dark GTK theme; the palette then differs from the default theme's in exactly the
# system colours that the send box and the labels are drawn in.
app_log="$tmp/vexalone-dark.log"
mark=$(log_lines)
step="8: start vexalone under the GTK theme in dark mode"
start_app QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark
await_window 8
await_logins 8 "$mark"

step="8: the dark theme is in effect"
# Without the theme plugin Qt would quietly use its own light palette, and the
# check below would measure the light theme a second time.
x import -window "$win" "$tmp/window.png"
read -r menu_bg _ < <(measure_part "$tmp/window.png" "${client_w}x${client_top}+0+0")
[[ $(tone_of "$menu_bg") == dark ]] ||
    fail "the menu bar's background is $menu_bg, not dark: the GTK theme's dark palette is not in use" \
        "(vexalone output: $(tail -n 5 "$app_log"))"

focus_send_box
check_readable 8 dark "$dark_screenshot"

close_app 8

# ---- 9. start at login ----------------------------------------------------------------
# --autostart on writes the XDG autostart entry for this copy and the Config.ini in
# "my bots"; openbox's session then starts what the entry says, as it does at login.
step="9: --autostart on writes the entry"
entry="$XDG_CONFIG_HOME/autostart/vexalone.desktop"
said=$(cd "$tmp" && x "$tmp/app/vexalone" --autostart on --config "my bots/Config.ini") ||
    fail "--autostart on ended with status $?"
[[ $said == "Autostart on: $entry starts $tmp/app/vexalone --config $tmp/my bots/Config.ini at login." ]] ||
    fail "--autostart on said: $said"
[[ -f $entry ]] || fail "no $entry"
validation=$(desktop-file-validate "$entry" 2>&1) && [[ -z $validation ]] ||
    fail "desktop-file-validate: $validation"

step="9: the session's autostart starts the window with that Config.ini"
mark=$(log_lines)
# Only the user's entries: the system's own (/etc/xdg/autostart) stay out of the test.
mkdir -m 700 "$tmp/no-system-config"
XDG_CONFIG_DIRS="$tmp/no-system-config" x "$xdg_autostart" --list >"$tmp/autostart.list" 2>&1 ||
    fail "openbox-xdg-autostart --list failed: $(cat "$tmp/autostart.list")"
grep -qF "vexalone.desktop" "$tmp/autostart.list" || fail "openbox does not see the entry: $(cat "$tmp/autostart.list")"
XDG_CONFIG_DIRS="$tmp/no-system-config" x "$xdg_autostart" >"$tmp/autostart.log" 2>&1 ||
    fail "openbox-xdg-autostart failed: $(cat "$tmp/autostart.log")"
find_window_of_autostart() {
    find_window || return 1
    autostarted_pid=$(x xprop -id "$win" _NET_WM_PID 2>/dev/null | sed -n 's/.*= //p')
    [[ -n $autostarted_pid ]]
}
wait_until 20 find_window_of_autostart || fail "no window appeared after the autostart"
# The home channels of the --config file show that it is the one in use.
for line in "LOGIN $bot1" "JOIN $bot1 $auto_home1" "LOGIN $bot2" "JOIN $bot2 $auto_home2"; do
    wait_until 15 logged_since "$mark" "$line" || fail "the server log has no '$line' within 15 s"
done
expected_cmdline="$tmp/app/vexalone|--config|$tmp/my bots/Config.ini|"
cmdline=$(tr '\0' '|' <"/proc/$autostarted_pid/cmdline")
[[ $cmdline == "$expected_cmdline" ]] || fail "the autostarted copy runs as '$cmdline'"
mark=$(log_lines)
x xdotool key alt+F4
autostarted_ended() { ! alive "$autostarted_pid"; }
wait_until 10 autostarted_ended || fail "the autostarted copy still runs 10 s after its window was closed"
autostarted_pid=""
wait_until 5 logged_since "$mark" "DISCONNECT $bot1" || fail "no 'DISCONNECT $bot1' after the window closed"

step="9: --autostart off removes the entry"
said=$(x "$tmp/app/vexalone" --autostart off) || fail "--autostart off ended with status $?"
[[ $said == "Autostart off: removed $entry." ]] || fail "--autostart off said: $said"
[[ ! -e $entry ]] || fail "$entry is still there"

source "$script_dir/tray_steps.sh"

echo "e2e: all steps passed"
