#!/usr/bin/env bash
# Installs the Debian 12 packages that building the program and the demo's chat server
# (what tools/run.sh needs), and with --package also packaging, with --tests also testing,
# need. Only what is missing is installed, as root or through sudo; apt's output goes into
# a log file that is named only when apt fails. A user who is neither root nor has sudo is
# told which packages are missing and the one command to run as root, and the script ends
# with status 1.
set -euo pipefail

# The stand-ins for the faces the window's layout names: fonts-liberation for Arial, MS Sans
# Serif and Times New Roman (Arial's and Times New Roman's metrics), fonts-comic-neue for
# Comic Sans MS.
# QtKeychain reaches the desktop keyring for passwords kept out of Config.ini.
packages=(cmake g++ make qt6-base-dev qtkeychain-qt6-dev fonts-liberation fonts-comic-neue)
# sd-daemon.h, for the service manager's notify calls (libsystemd itself is loaded at run time).
packages+=(pkg-config libsystemd-dev)
if [[ "${1:-}" == "--tests" || "${1:-}" == "--package" ]]; then
    # The Debian package: dpkg-shlibdeps finds its library dependencies, lintian checks it,
    # and the validators of the desktop entry and the AppStream metadata.
    packages+=(dpkg-dev lintian desktop-file-utils appstream)
    # man renders the manual page to check it.
    packages+=(man-db)
fi
if [[ "${1:-}" == "--tests" ]]; then
    # A real X session for the end-to-end test, and clang's fuzzer and sanitizers; PyXDG lets
    # openbox's session start the XDG autostart entry that the test has the program write.
    packages+=(xvfb xauth openbox trayer xdotool x11-utils imagemagick python3-xdg clang-14 libclang-rt-14-dev)
    # ip, for the routes and addresses of the fault tests' network namespace.
    packages+=(iproute2)
    # Qt's GTK platform theme and the Adwaita dark theme: the end-to-end test runs the
    # window a second time as a GNOME desktop in dark mode shows it.
    packages+=(qt6-gtk-platformtheme gnome-themes-extra)
    # The formatter whose output every C++ file must match.
    packages+=(clang-format-14)
    # strace, to show that the program makes no name look-up for a numeric server address.
    packages+=(strace)
    # A Wayland session for the window: GNOME's compositor headless with XWayland, Qt's
    # Wayland plugin, a private session bus with a tray host in python3-dbus; and the
    # accessibility bus with libatspi, to read what a screen reader is told.
    packages+=(mutter xwayland qt6-wayland dbus-daemon python3-dbus python3-gi gir1.2-atspi-2.0 at-spi2-core)
    # A real keyring on a session bus of the tests' own: dbus-daemon, gnome-keyring-daemon, and
    # secret-tool to look at what the program stored.
    packages+=(dbus gnome-keyring libsecret-tools)
    # systemd-analyze checks the user units.
    packages+=(systemd)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

install=(apt-get install -y --no-install-recommends "${missing[@]}")
if [[ $(id -u) -eq 0 ]]; then
    asRoot=()
elif command -v sudo >/dev/null; then
    asRoot=(sudo)
else
    {
        echo "install-deps: missing packages: ${missing[*]}"
        echo "install-deps: installing them needs root, and there is no sudo here. As root, run:"
        echo "    su -c 'apt-get update && ${install[*]}'"
    } >&2
    exit 1
fi

log=$(mktemp "${TMPDIR:-/tmp}/vexalone-install-deps.XXXXXX.log")
echo "install-deps: installing ${missing[*]}"
# Through env, as sudo would drop the variable.
if ! { "${asRoot[@]}" apt-get update && "${asRoot[@]}" env DEBIAN_FRONTEND=noninteractive "${install[@]}"; } \
    >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "install-deps: apt-get failed; its whole output is in $log" >&2
    exit 1
fi
rm -f "$log"
