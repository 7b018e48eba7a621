#!/bin/sh
# Broadcasts per second from one sender to three receiving processes, and
# the latency from Broadcast to OnBroadcast, through the built hub fanmere on
# a private session bus where it is started by activation.
#
#   scripts/bench-broadcast.sh [BUILD_DIR] [broadcast_bench options]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
[ $# -gt 0 ] && shift
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/services"
printf '[D-BUS Service]\nName=com.korvane.Fanmere\nExec=%s\n' "$(realpath "$build/src/broadcast_hub/fanmere")" \
  > "$dir/services/com.korvane.Fanmere.service"
sed "s#@SERVICE_DIR@#$dir/services#" "$root/tests/logon_server/dbus-session.conf.in" > "$dir/bus.conf"
dbus-run-session --config-file="$dir/bus.conf" -- "$build/bench/comms/broadcast_bench" "$@" 2>&1 | grep -v '^dbus-daemon'
