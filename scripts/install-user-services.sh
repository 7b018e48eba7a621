#!/bin/sh
# Installs the D-Bus activation files of the logon server pormel and the
# broadcast hub fanmere for the current user, so that the first client of a
# session starts them:
#   ~/.local/share/dbus-1/services/com.korvane.Pormel.service
#   ~/.local/share/dbus-1/services/com.korvane.Fanmere.service
#
#   scripts/install-user-services.sh [PATH-TO-PORMEL [PATH-TO-FANMERE]]
#
# Without an argument the binaries of the default build are used
# (build/default/src/logon_server/pormel, build/default/src/broadcast_hub/fanmere);
# fanmere is skipped when it is not given and not built. The files are
# rewritten on every run, so they always name the binaries given last.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)

# install NAME BUS-NAME BINARY
install_service() {
  name=$1
  bus_name=$2
  binary=$3
  if [ ! -x "$binary" ]; then
    echo "install-user-services: $binary is not an executable; build $name first" >&2
    exit 1
  fi
  binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
  case $binary in
    *[[:space:]]*)
      # The Exec line of a service file is split at blanks.
      echo "install-user-services: the path of $name must not contain blanks: $binary" >&2
      exit 1
      ;;
  esac
  dir=${XDG_DATA_HOME:-"$HOME/.local/share"}/dbus-1/services
  mkdir -p "$dir"
  file=$dir/$bus_name.service
  tmp=$(mktemp "$dir/.$bus_name.service.XXXXXX")
  printf '[D-BUS Service]\nName=%s\nExec=%s\n' "$bus_name" "$binary" > "$tmp"
  chmod 644 "$tmp"
  mv -f "$tmp" "$file"
  echo "installed $file -> $binary"
}

install_service pormel com.korvane.Pormel "${1:-"$here/build/default/src/logon_server/pormel"}"

fanmere=${2:-"$here/build/default/src/broadcast_hub/fanmere"}
if [ $# -ge 2 ] || [ -x "$fanmere" ]; then
  install_service fanmere com.korvane.Fanmere "$fanmere"
fi
