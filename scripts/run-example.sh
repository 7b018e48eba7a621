#!/usr/bin/env bash
# Runs the workbench on the bundled example. With a display, tarvo opens the
# example and its session window; without one (CI, a terminal over ssh) it
# says so and runs the same exchange headless: tarvoxpnet on loopback,
# `tarvo-cli answer` as one station and `tarvo-cli send` as the other,
# sending the example's messages and printing both session logs.
#
#   scripts/run-example.sh [BUILD-DIR]      (default: build/default)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/default}
DOC=$ROOT/examples/iso8583_base24.tarvo
TARVO=$BUILD/src/workbench/tarvo
XPNET=$BUILD/src/host_simulator/tarvoxpnet
CLI=$BUILD/src/cli/tarvo-cli

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$TARVO" ]; then
  echo "run-example: starting tarvo on $DOC"
  exec "$TARVO" "$DOC"
fi

echo "run-example: no display (\$DISPLAY and \$WAYLAND_DISPLAY are empty); running the headless exchange instead"
for exe in "$XPNET" "$CLI"; do
  [ -x "$exe" ] || { echo "run-example: $exe is missing; build first" >&2; exit 1; }
done
WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

"$XPNET" --headless --port 0 --max-stations 2 >"$WORK/xpnet.out" 2>&1 &
PIDS+=($!)
PORT=
for _ in $(seq 200); do
  PORT=$(sed -n 's/^TarvoXPNET listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/xpnet.out" | head -n1)
  [ -n "$PORT" ] && break
  sleep 0.05
done
[ -n "$PORT" ] || { echo "run-example: tarvoxpnet did not start" >&2; cat "$WORK/xpnet.out" >&2; exit 1; }
echo "\$ tarvoxpnet --headless --port 0 --max-stations 2   (listening on 127.0.0.1:$PORT)"

MESSAGES=(AUTH-REQUEST-0100 NETWORK-MGMT-0800 REVERSAL-ADVICE-0420)
echo "\$ tarvo-cli answer --doc iso8583_base24.tarvo --server 127.0.0.1:$PORT --count ${#MESSAGES[@]}"
"$CLI" answer --doc "$DOC" --server "127.0.0.1:$PORT" --count "${#MESSAGES[@]}" --for 60 >"$WORK/answer.out" 2>&1 &
ANSWER=$!
PIDS+=($ANSWER)
for _ in $(seq 200); do
  grep -q 'Connected: 1/' "$WORK/xpnet.out" && break
  sleep 0.05
done

STATUS=0
for m in "${MESSAGES[@]}"; do
  echo "\$ tarvo-cli send --doc iso8583_base24.tarvo --server 127.0.0.1:$PORT --message $m"
  "$CLI" send --doc "$DOC" --server "127.0.0.1:$PORT" --message "$m" --replies 1 --timeout 20 || STATUS=$?
done
wait "$ANSWER" || STATUS=$?
echo "--- the answering station's log:"
cat "$WORK/answer.out"
exit "$STATUS"
