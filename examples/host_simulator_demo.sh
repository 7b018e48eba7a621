#!/usr/bin/env bash
# The host simulator passing framed messages between two stations on
# loopback. Usage: host_simulator_demo.sh PATH-TO-tarvoxpnet PATH-TO-tarvo-station-demo
set -euo pipefail
XPNET=${1:?path to tarvoxpnet}
DEMO=${2:?path to tarvo-station-demo}
OUT=$(mktemp)
"$XPNET" --headless --port 0 --max-stations 2 >"$OUT" &
PID=$!
trap 'kill $PID 2>/dev/null || true; rm -f "$OUT"' EXIT
PORT=
for _ in $(seq 100); do
  PORT=$(sed -n 's/^TarvoXPNET listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$OUT" | head -n1)
  [ -n "$PORT" ] && break
  sleep 0.05
done
[ -n "$PORT" ] || { echo "tarvoxpnet did not start" >&2; exit 1; }
echo "\$ tarvoxpnet --headless --port 0 --max-stations 2   (listening on 127.0.0.1:$PORT)"
echo "\$ tarvo-station-demo --port $PORT --messages 3"
"$DEMO" --port "$PORT" --messages 3
echo "--- tarvoxpnet's last status while both were connected:"
grep 'Connected: 2/2' "$OUT" | tail -n1
echo "\$ tarvo-station-demo --port $PORT --messages 2 --length-form ascii --indicator 4"
"$DEMO" --port "$PORT" --messages 2 --length-form ascii --indicator 4
kill -TERM $PID
wait $PID
