#!/usr/bin/env bash
# Installs the Debian 12 packages that building (and, with --tests, testing)
# needs. Only what is missing is installed; sudo is used when not root.
set -euo pipefail

# fonts-liberation: metric-compatible faces for the Arial and Times New Roman of the
# window's layout.
packages=(cmake g++ make qt6-base-dev fonts-liberation)
if [[ "${1:-}" == "--tests" ]]; then
    # A real X session for the end-to-end test, and clang's fuzzer and sanitizers.
    packages+=(xvfb xauth openbox trayer xdotool x11-utils imagemagick clang-14 libclang-rt-14-dev)
    # ip, for the routes and addresses of the fault tests' network namespace.
    packages+=(iproute2)
    # Qt's GTK platform theme and the Adwaita dark theme: the end-to-end test runs the
    # window a second time as a GNOME desktop in dark mode shows it.
    packages+=(qt6-gtk-platformtheme gnome-themes-extra)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
