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

# The load generator's window with a load running: 100 stations of the
# example paired through a host simulator of their own, 200 requests a second;
# and the rate chart of a headless run's report.
LOAD=$BUILD/src/load_generator/multitarvo
if [ -x "$LOAD" ]; then
  SESSION_PORT=$PORT
  start_xpnet "$XPNET" 200 -load
  LOAD_PORT=$PORT
  PORT=$SESSION_PORT
  LOAD_ARGS=(--doc "$DOC" --host 127.0.0.1 --port "$LOAD_PORT" --stations 100 --share
             --rate 200 --message AUTH-REQUEST-0100)
  MULTITARVO_SCREENSHOT="$OUT/load-generator.png" MULTITARVO_SCREENSHOT_MS=12000 \
    "$LOAD" "${LOAD_ARGS[@]}" --start
  "$LOAD" --headless "${LOAD_ARGS[@]}" --duration 8 --report "$WORK/report" > /dev/null
  # The report's first chart (the rate) as a picture of its own.
  sed -n '/<svg/,/<\/svg>/{p;/<\/svg>/q}' "$WORK/report/report.html" > "$OUT/load-report-rate.svg"
  kill "$XPNET_PID" 2>/dev/null || true
  echo "screenshots: wrote $OUT/load-generator.png and $OUT/load-report-rate.svg"
fi
