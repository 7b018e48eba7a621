#!/usr/bin/env bash
# Runs the workbench on the bundled example. With a display, tarvo opens the
# example and its session window; without one (CI, a terminal over ssh) it
# says so and runs the same exchange headless: tarvoxpnet on loopback,
# `tarvo-cli answer` as one station and `tarvo-cli send` as the other,
# sending the example's messages and printing both session logs; then the
# example's regression script (examples/iso8583_base24.SSF) runs headless
# with `tarvo-cli run` against the same automatic replies. Last comes a
# short load run: 200 stations of the example against the host simulator,
# 500 authorisation requests a second for 5 s, and its summary; then 100
# stations each running examples/load_station.SSF for 5 s.
#
#   scripts/run-example.sh [BUILD-DIR]      (default: build/default)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/default}
DOC=$ROOT/examples/iso8583_base24.tarvo
SCRIPT=$ROOT/examples/iso8583_base24.SSF
TARVO=$BUILD/src/workbench/tarvo
XPNET=$BUILD/src/host_simulator/tarvoxpnet
CLI=$BUILD/src/cli/tarvo-cli
LOAD=$BUILD/src/load_generator/multitarvo

NAME=run-example
. "$ROOT/scripts/exchange-lib.sh"

# A short load: the example's stations paired through their own host
# simulator, answering each other's requests automatically.
load_run() {
  [ -x "$LOAD" ] && [ -x "$XPNET" ] || { echo "run-example: $LOAD or $XPNET is missing; build first" >&2; return 1; }
  local saved=${PORT:-} port status=0
  start_xpnet "$XPNET" 400 -load
  port=$PORT
  PORT=$saved
  echo "\$ multitarvo --headless --doc iso8583_base24.tarvo --host 127.0.0.1 --port $port --stations 200 --share \\"
  echo "             --rate 500 --message AUTH-REQUEST-0100 --duration 5"
  echo "  (time connected sent received tps p50_us p99_us, then the summary)"
  "$LOAD" --headless --doc "$DOC" --host 127.0.0.1 --port "$port" --stations 200 --share \
    --rate 500 --message AUTH-REQUEST-0100 --duration 5 || status=$?
  kill "$XPNET_PID" 2>/dev/null || true
  start_xpnet "$XPNET" 100 -script
  port=$PORT
  PORT=$saved
  echo "\$ multitarvo --headless --doc iso8583_base24.tarvo --host 127.0.0.1 --port $port --stations 100 --share \\"
  echo "             --script load_station.SSF --duration 5"
  "$LOAD" --headless --doc "$DOC" --host 127.0.0.1 --port "$port" --stations 100 --share \
    --script "$ROOT/examples/load_station.SSF" --duration 5 || status=$?
  kill "$XPNET_PID" 2>/dev/null || true
  return "$status"
}

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$TARVO" ]; then
  load_run || true
  cleanup
  trap - EXIT
  echo "run-example: starting tarvo on $DOC"
  exec "$TARVO" "$DOC"
fi

echo "run-example: no display (\$DISPLAY and \$WAYLAND_DISPLAY are empty); running the headless exchange instead"
for exe in "$XPNET" "$CLI"; do
  [ -x "$exe" ] || { echo "run-example: $exe is missing; build first" >&2; exit 1; }
done
start_xpnet "$XPNET"
echo "\$ tarvoxpnet --headless --port 0 --max-stations 2   (listening on 127.0.0.1:$PORT)"

MESSAGES=(AUTH-REQUEST-0100 NETWORK-MGMT-0800 REVERSAL-ADVICE-0420)
echo "\$ tarvo-cli answer --doc iso8583_base24.tarvo --server 127.0.0.1:$PORT --count $(( ${#MESSAGES[@]} + 1 ))"
# One more answer for the script's request.
start_answer "$CLI" "$DOC" "$(( ${#MESSAGES[@]} + 1 ))"

STATUS=0
for m in "${MESSAGES[@]}"; do
  echo "\$ tarvo-cli send --doc iso8583_base24.tarvo --server 127.0.0.1:$PORT --message $m"
  "$CLI" send --doc "$DOC" --server "127.0.0.1:$PORT" --message "$m" --replies 1 --timeout 20 || STATUS=$?
done
echo "\$ tarvo-cli run --doc iso8583_base24.tarvo --script iso8583_base24.SSF --xpnet --server 127.0.0.1:$PORT"
"$CLI" run --doc "$DOC" --script "$SCRIPT" --xpnet --server "127.0.0.1:$PORT" --timeout 60 || STATUS=$?
wait "$ANSWER" || STATUS=$?
echo "--- the answering station's log:"
cat "$WORK/answer.out"
echo "--- a short load:"
load_run || STATUS=$?
exit "$STATUS"
