#!/usr/bin/env bash
# Builds the Debian package of VeXaLoNe and checks it with lintian.
#
# Usage: tools/package.sh [BUILD_DIR]        (default: build-package)
#
# The program is compiled in a build folder of its own with Debian's hardening flags
# (dpkg-buildflags), CPack makes the package in BUILD_DIR/package/, and lintian checks it:
# everything lintian prints is shown, and an error fails the script. The last line of the
# output is the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build-package}"

tools/install-deps.sh --package

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
# Prefix /usr at configure time: the executable looks for its window's module in the
# library folder it was configured for (/usr/lib/<multiarch>/vexalone).
tools/build.sh --target vexalone "$dir" -DBUILD_TESTING=OFF -DVEX_BENCH=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_MODULE_LINKER_FLAGS="$ldflags"

rm -rf "$dir/package"
cpack --config "$dir/CPackConfig.cmake" -B "$dir/package"
debs=("$dir"/package/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "package.sh: expected one package in $dir/package" >&2; exit 1; }

echo "lintian ${debs[0]}:"
lintian --fail-on error --display-info "${debs[0]}"
echo "lintian: no errors"
echo "${debs[0]}"
