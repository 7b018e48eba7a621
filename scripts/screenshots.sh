#!/usr/bin/env bash
# README's pictures, made from the current build (this script builds
# nothing): tarvoxpnet on loopback, tarvo-cli answering as one station, and
# tarvo on the offscreen platform as the other, connected directly to XPNET
# with the bundled example and its script running (examples/session_demo.SSF);
# tarvo sends two messages, gets the answers and
# grabs its main window (and the "Tandem Logon" dialog) into docs/screenshots/,
# then each component editor and dialog of the gallery (editor-*.png, ...).
#
#   scripts/screenshots.sh [BUILD-DIR]      (default: build/default)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/default}
TARVO=$BUILD/src/workbench/tarvo
XPNET=$BUILD/src/host_simulator/tarvoxpnet
CLI=$BUILD/src/cli/tarvo-cli
DOC=$ROOT/examples/iso8583_base24.tarvo
OUT=$ROOT/docs/screenshots
for exe in "$TARVO" "$XPNET" "$CLI"; do
  [ -x "$exe" ] || { echo "screenshots: $exe is missing; build first (cmake --build $BUILD)" >&2; exit 1; }
done
mkdir -p "$OUT"

NAME=screenshots
. "$ROOT/scripts/exchange-lib.sh"
# Settings of this run only (recent files, "TCP/IP Config").
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data
export QT_QPA_PLATFORM=offscreen

start_xpnet "$XPNET"

# The answering station first, so that what tarvo sends has somewhere to go.
start_answer "$CLI" "$DOC" 2

TARVO_SCREENSHOT="$OUT/session.png" \
TARVO_SCREENSHOT_LOGON="$OUT/tandem-logon.png" \
TARVO_SCREENSHOT_SEND="AUTH-REQUEST-0100 NETWORK-MGMT-0800" \
TARVO_SCREENSHOT_GALLERY="$OUT" \
  "$TARVO" "$DOC" -SA "127.0.0.1:$PORT" -CX Y -RS Y -SN "$ROOT/examples/session_demo.SSF"
echo "screenshots: wrote $OUT/session.png, $OUT/tandem-logon.png and the gallery:"
ls "$OUT"
echo "--- the answering station's log:"
cat "$WORK/answer.out"
