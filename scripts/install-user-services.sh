#!/bin/sh
# Installs the D-Bus activation file of the logon server pormel for the
# current user, so that the first client of a session starts it:
#   ~/.local/share/dbus-1/services/com.korvane.Pormel.service
#
#   scripts/install-user-services.sh [PATH-TO-PORMEL]
#
# Without an argument the binary of the default build is used
# (build/default/src/logon_server/pormel). The file is rewritten on every
# run, so it always names the binary given last.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-"$here/build/default/src/logon_server/pormel"}

if [ ! -x "$binary" ]; then
  echo "install-user-services: $binary is not an executable; build pormel first" >&2
  exit 1
fi
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
case $binary in
  *[[:space:]]*)
    # The Exec line of a service file is split at blanks.
    echo "install-user-services: the path of pormel must not contain blanks: $binary" >&2
    exit 1
    ;;
esac

dir=${XDG_DATA_HOME:-"$HOME/.local/share"}/dbus-1/services
mkdir -p "$dir"
file=$dir/com.korvane.Pormel.service
tmp=$(mktemp "$dir/.com.korvane.Pormel.service.XXXXXX")
printf '[D-BUS Service]\nName=com.korvane.Pormel\nExec=%s\n' "$binary" > "$tmp"
chmod 644 "$tmp"
mv -f "$tmp" "$file"
echo "installed $file -> $binary"
