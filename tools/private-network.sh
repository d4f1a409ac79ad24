#!/usr/bin/env bash
# Runs a command in a network namespace of its own whose only interface is its loopback,
# brought up: whatever the tests listen on cannot collide with another program's port,
# and no packet of theirs can leave the machine. As root a plain network namespace; as a
# normal user one inside a user namespace of its own (the user appears as root there).
# Where the machine allows neither, it says why and runs the command as it is.
#
# Usage: tools/private-network.sh COMMAND [ARGUMENTS...]
set -euo pipefail

if [[ "${1:-}" == "--inside" ]]; then
    shift
    ip link set lo up
    exec "$@"
fi

self="$(readlink -f "$0")"
if [[ $(id -u) -eq 0 ]]; then
    enter=(unshare --net)
else
    enter=(unshare --user --map-root-user --net)
fi

if why="$("${enter[@]}" "$self" --inside true 2>&1)"; then
    echo "private-network: running in a network namespace of its own (loopback only): $*"
    exec "${enter[@]}" "$self" --inside "$@"
fi
echo "private-network: no network namespace can be made here (${why:-no reason given});" \
    "running in the machine's network, where another program's port can get in the way: $*" >&2
exec "$@"
