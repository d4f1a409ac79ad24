#!/usr/bin/env bash
# Builds the Debian package from the build tree with CPack, unpacks it, and checks what it
# holds: every installed file, the control fields, the desktop entry and the AppStream
# metadata by their validators, the manual page by man's warnings, the compressed files'
# gzip headers, and that the version agrees everywhere. Leaves the unpacked tree in
# WORK_DIR/unpacked for run_packaged.sh.
#
# Usage: check_package.sh CPACK_CONFIG VERSION WORK_DIR MODULE KEYRING_MODULE
#   MODULE          the window's module's path in the package, e.g. usr/lib/vexalone/vexalone-window.so
#   KEYRING_MODULE  the keyring's module's path, e.g. usr/lib/vexalone/vexalone-keyring.so
set -euo pipefail
export LC_ALL=C.UTF-8

if [[ $# -ne 5 ]]; then
    echo "usage: $0 CPACK_CONFIG VERSION WORK_DIR MODULE KEYRING_MODULE" >&2
    exit 2
fi
cpack_config=$1 version=$2 work=$3 module=$4 keyring_module=$5
failures=0
fail() {
    echo "package FAILED: $*" >&2
    exit 1
}
# A check that fails is reported, and the others still run.
check() {
    local what=$1
    shift
    if "$@"; then
        echo "ok   $what"
    else
        echo "FAIL $what" >&2
        failures=$((failures + 1))
    fi
}

# A missing tool is a failure, not a skip: a skipped run would look like a pass.
missing=()
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli man od readelf; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
[[ ${#missing[@]} -eq 0 ]] ||
    fail "missing tools: ${missing[*]} (tools/install-deps.sh --package installs them)"

rm -rf "$work"
mkdir -p "$work"
cpack --config "$cpack_config" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.log")"
debs=("$work"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made no single .deb: $(cat "$work/cpack.log")"
deb=${debs[0]}
echo "package: $deb"
dpkg-deb -x "$deb" "$work/unpacked"
root=$work/unpacked
app_id=io.github.vexalone.VeXaLoNe

# ---- control fields --------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
field_is() { [[ $(field "$1") == "$2" ]]; }
depends_on() { [[ ", $(field Depends), " == *", $1"[\ ,]* ]]; }
check "Package is vexalone" field_is Package vexalone
check "Version is $version" field_is Version "$version"
check "Section is net" field_is Section net
# libqt6keychain1 from the keyring's module; libsecret-1-0 and libsystemd0 by hand: they are loaded at
# run time.
for dependency in fonts-comic-neue fonts-liberation libqt6widgets6 libqt6network6 libqt6keychain1 libsecret-1-0 libsystemd0; do
    check "Depends on $dependency" depends_on "$dependency"
done
extended_description() { [[ $(field Description | wc -l) -ge 3 ]]; }
check "Description has an extended paragraph" extended_description

# ---- files -----------------------------------------------------------------------
check "usr/bin/vexalone is an executable" test -f "$root/usr/bin/vexalone" -a -x "$root/usr/bin/vexalone"
# Private modules, not programs: read by the loader, never executed, and stripped.
# A file readelf cannot read is no pass.
module_stripped() {
    local sections
    sections=$(readelf -S "$1") && ! grep -qE '\.(symtab|debug_info)\b' <<<"$sections"
}
module_needs() { readelf -d "$1" | grep -q "NEEDED.*$2"; }
for file in "$module" "$keyring_module"; do
    check "$file is a shared object, not executable" test -f "$root/$file" -a ! -x "$root/$file"
    check "$file is stripped" module_stripped "$root/$file"
done
check "$module needs libQt6Widgets" module_needs "$root/$module" libQt6Widgets
check "$keyring_module needs libqt6keychain" module_needs "$root/$keyring_module" libqt6keychain
# What a start without a window, or without the keyring, must not map.
executable_needs_none_of() {
    local dynamic
    dynamic=$(readelf -d "$root/usr/bin/vexalone") && ! grep -qE "NEEDED.*$1" <<<"$dynamic"
}
check "usr/bin/vexalone needs neither libQt6Gui nor libQt6Widgets" executable_needs_none_of 'libQt6(Gui|Widgets)'
check "usr/bin/vexalone needs neither libQt6DBus nor libqt6keychain" executable_needs_none_of \
    'lib(Qt6DBus|qt6keychain)\.'

files=(
    "usr/share/applications/$app_id.desktop"
    "usr/share/metainfo/$app_id.metainfo.xml"
    usr/share/man/man1/vexalone.1.gz
    usr/share/doc/vexalone/copyright
    usr/share/doc/vexalone/changelog.gz
    usr/share/doc/vexalone/Config.ini.example
    usr/share/doc/vexalone/credentials.conf.example
    usr/lib/systemd/user/vexalone.service
    usr/lib/systemd/user/vexalone@.service
)
for file in "${files[@]}"; do
    check "$file" test -f "$root/$file"
done
# A PNG's width and height are the big-endian words at bytes 16 and 20.
png_is_square() {
    local size=$1 bytes
    bytes=$(od -An -tu1 -j16 -N8 "$2" | tr -s ' ' | sed 's/^ //')
    [[ $bytes == "0 0 $((size >> 8)) $((size & 255)) 0 0 $((size >> 8)) $((size & 255))" ]]
}
for size in 16 32 48 64 128 256; do
    icon=usr/share/icons/hicolor/${size}x${size}/apps/vexalone.png
    check "$icon is $size x $size" png_is_square "$size" "$root/$icon"
done

# ---- validators --------------------------------------------------------------------
# desktop-file-validate prints nothing for a valid file, hints included.
desktop_valid() {
    local out
    out=$(desktop-file-validate "$1" 2>&1) && [[ -z $out ]] || { echo "$out" >&2; return 1; }
}
metainfo_valid() {
    local out
    out=$(appstreamcli validate --no-net "$1" 2>&1) || { echo "$out" >&2; return 1; }
    echo "$out"
}
man_clean() {
    local out
    out=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$1" 2>&1 >/dev/null) && [[ -z $out ]] ||
        { echo "$out" >&2; return 1; }
}
check "desktop-file-validate" desktop_valid "$root/usr/share/applications/$app_id.desktop"
check "appstreamcli validate --no-net" metainfo_valid "$root/usr/share/metainfo/$app_id.metainfo.xml"
check "man --warnings" man_clean "$root/usr/share/man/man1/vexalone.1.gz"
# The page as man shows it, at two widths: no word broken at a hyphen that the formatter
# put in (U+2010 at a line's end; hyphens of the text itself are plain "-"), and no line
# whose words were pushed apart to fill it. Two or more blanks are allowed only to indent
# a line and after a short tag that starts one ("-h, --help", "2.", "Home"), not in the
# header and footer lines.
man_rendered() { MANWIDTH=$2 man -E UTF-8 -P cat -l "$1" 2>/dev/null; }
man_no_hyphen_breaks() {
    local width broken
    for width in 60 80; do
        broken=$(man_rendered "$1" "$width" | grep -n $'\xe2\x80\x90$') || continue
        echo "at $width columns: $broken" >&2
        return 1
    done
}
man_no_stretched_lines() {
    local width stretched
    for width in 60 80; do
        stretched=$(man_rendered "$1" "$width" | sed '1d;$d' | awk '{
            text = $0; sub(/^ +/, "", text)
            if (match(text, /^[^ ]+  +/) && index(text, " ") <= 13) text = substr(text, RLENGTH + 1)
            if (text ~ /[^ ]  +[^ ]/) print NR + 1 ": " $0 }')
        [[ -z $stretched ]] && continue
        echo "at $width columns: $stretched" >&2
        return 1
    done
}
check "man page: no word broken at a hyphen" man_no_hyphen_breaks "$root/usr/share/man/man1/vexalone.1.gz"
check "man page: no line stretched by blanks" man_no_stretched_lines "$root/usr/share/man/man1/vexalone.1.gz"

# ---- contents ----------------------------------------------------------------------
has_line() { grep -qxF -- "$2" "$1"; }
# gzip -9n: no original name (flag bit 3 of byte 3) and a zero time stamp (bytes 4 to 7).
gzip_without_name_or_time() {
    local bytes
    read -r -a bytes < <(od -An -tu1 -N8 "$1")
    [[ ${bytes[0]} -eq 31 && ${bytes[1]} -eq 139 && $((bytes[3] & 8)) -eq 0 &&
        "${bytes[*]:4:4}" == "0 0 0 0" ]]
}
newest_changelog_entry_is() { [[ $(gzip -dc "$1" | head -n 1) == "vexalone ($2) "* ]]; }
check "man page compressed by gzip -9n" gzip_without_name_or_time "$root/usr/share/man/man1/vexalone.1.gz"
check "changelog compressed by gzip -9n" gzip_without_name_or_time "$root/usr/share/doc/vexalone/changelog.gz"
check "changelog's newest entry is $version" newest_changelog_entry_is "$root/usr/share/doc/vexalone/changelog.gz" "$version"
check "metainfo names release $version" grep -q "<release version=\"$version\"" \
    "$root/usr/share/metainfo/$app_id.metainfo.xml"
man_names_version() { [[ $(gzip -dc "$1" | grep '^\.TH ') == *"\"VeXaLoNe $2\""* ]]; }
check "man page names version $version" man_names_version "$root/usr/share/man/man1/vexalone.1.gz" "$version"
copyright=$root/usr/share/doc/vexalone/copyright
check "copyright is machine-readable" has_line "$copyright" \
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
check "copyright names the MIT license" has_line "$copyright" "License: MIT"
desktop=$root/usr/share/applications/$app_id.desktop
check "desktop entry runs vexalone" has_line "$desktop" "Exec=vexalone"
check "desktop entry's icon is vexalone" has_line "$desktop" "Icon=vexalone"
check "desktop entry's categories" has_line "$desktop" "Categories=Network;Chat;"
# The X11 WM_CLASS that Qt gives the window, so that docks match it to the entry.
check "desktop entry matches the window's WM_CLASS" has_line "$desktop" "StartupWMClass=vexalone"
unit=$root/usr/lib/systemd/user/vexalone.service
check "unit starts /usr/bin/vexalone --headless" has_line "$unit" "ExecStart=/usr/bin/vexalone --headless"
check "unit restarts on failure" has_line "$unit" "Restart=on-failure"
check "unit reloads by SIGHUP" has_line "$unit" 'ExecReload=/bin/kill -HUP $MAINPID'
# The statuses that starting again cannot mend, 78 (EX_CONFIG) among them.
restart_prevented_for() {
    local line
    line=$(grep '^RestartPreventExitStatus=' "$1") && [[ " ${line#*=} " == *" $2 "* ]]
}
for status in 1 2 78; do
    check "unit does not restart after status $status" restart_prevented_for "$unit" "$status"
done
# The template unit, and what both units tell systemd: READY, STATUS and the watchdog.
template=$root/usr/lib/systemd/user/vexalone@.service
check "template unit runs one configuration" has_line "$template" \
    "ExecStart=/usr/bin/vexalone --headless --config %E/vexalone/%i.ini"
for file in "$unit" "$template"; do
    for line in Type=notify NotifyAccess=main WatchdogSec=30; do
        check "${file##*/} has $line" has_line "$file" "$line"
    done
done

[[ $failures -eq 0 ]] || fail "$failures check(s) failed"
echo "package: all checks passed"
