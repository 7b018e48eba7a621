#!/usr/bin/env bash
# The load generator at scale on this machine: multitarvo with N stations of
# the example (one shared document) against tarvoxpnet on loopback, the
# stations paired through it so that each authorisation request one sends is
# answered by the automatic reply of its pair; an offered rate of requests
# for a while, with the report in a folder. Prints how long the stations
# took to connect, matched transactions a second, what went unanswered and
# the memory per station, then the raw epoll relay's figure of relay_bench
# on the same machine for comparison. With SCRIPT-LINES above 0 it then runs
# the same stations with a script of that many lines each
# (examples/load_station.SSF, grown with helper functions), which sends a
# request every two seconds, and prints the memory per station of that run.
#
#   scripts/bench-load.sh [BUILD-DIR] [STATIONS] [RATE] [SECONDS] [SCRIPT-LINES]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/default}
STATIONS=${2:-10000}
RATE=${3:-10000}
SECONDS_RUN=${4:-15}
SCRIPT_LINES=${5:-0}
XPNET=$BUILD/src/host_simulator/tarvoxpnet
LOAD=$BUILD/src/load_generator/multitarvo
RELAY=$BUILD/bench/comms/relay_bench
NAME=bench-load
. "$ROOT/scripts/exchange-lib.sh"
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

start_xpnet "$XPNET" "$STATIONS"
echo "bench-load: $STATIONS stations, $RATE requests/s for $SECONDS_RUN s (tarvoxpnet on 127.0.0.1:$PORT)"
START=$(date +%s.%N)
"$LOAD" --headless --doc "$ROOT/examples/iso8583_base24.tarvo" --host 127.0.0.1 --port "$PORT" \
  --stations "$STATIONS" --share --rate "$RATE" --message AUTH-REQUEST-0100 --ramp 2 \
  --duration "$SECONDS_RUN" --report "$WORK/report" > "$WORK/load.out" 2> "$WORK/load.err" || true
cat "$WORK/load.err"
python3 - "$WORK" "$STATIONS" <<'PY'
import csv, json, sys
work, stations = sys.argv[1], int(sys.argv[2])
rows = list(csv.DictReader(open(f"{work}/report/seconds.csv")))
summary = json.load(open(f"{work}/report/summary.json"))
connected_at = next((int(r["time"]) for r in rows if int(r["connected"]) >= stations), None)
steady = [int(r["matched"]) for r in rows[3:]] or [0]
steady.sort()
print(f"connected: all {stations} after {connected_at} s" if connected_at else
      f"connected: at most {max(int(r['connected']) for r in rows)} of {stations}")
print(f"matched transactions/s: median {steady[len(steady)//2]}, run {summary['tps']:.0f}")
print(f"latency us: p50 {summary['latency_us']['p50']} p99 {summary['latency_us']['p99']} "
      f"p99.9 {summary['latency_us']['p999']} max {summary['latency_us']['max']}")
for line in open(f"{work}/load.out"):
    if line.startswith("resident"):
        print(line.strip())
PY
if [ "$SCRIPT_LINES" -gt 0 ]; then
  kill "$XPNET_PID" 2>/dev/null || true
  python3 - "$ROOT/examples/load_station.SSF" "$SCRIPT_LINES" > "$WORK/station.SSF" <<'PY'
import sys
lines = open(sys.argv[1]).read().rstrip("\n").split("\n")
want, i = int(sys.argv[2]), 0
while len(lines) + 8 <= want:
    lines += [f"' Helper {i}: a field value padded to its length.", f"Function PadField{i}(value, length)",
              "  If Len(value) >= length Then", f"    PadField{i} = Left(value, length)", "  Else",
              f"    PadField{i} = String(length - Len(value), \"0\") & value", "  End If", "End Function"]
    i += 1
lines += ["'"] * (want - len(lines))
print("\n".join(lines))
PY
  start_xpnet "$XPNET" "$STATIONS" script
  echo "bench-load: $STATIONS stations, each running a $(wc -l < "$WORK/station.SSF")-line script, for $SECONDS_RUN s"
  "$LOAD" --headless --doc "$ROOT/examples/iso8583_base24.tarvo" --host 127.0.0.1 --port "$PORT" \
    --stations "$STATIONS" --share --script "$WORK/station.SSF" --duration "$SECONDS_RUN" \
    > "$WORK/script.out" 2> "$WORK/script.err" || true
  cat "$WORK/script.err"
  grep -E "^resident" "$WORK/script.out" || true
fi
if [ -x "$RELAY" ]; then
  kill "$XPNET_PID" 2>/dev/null || true
  echo "raw epoll relay (relay_bench BM_Baseline/5000, same machine):"
  "$RELAY" --benchmark_filter='BM_Baseline/5000' 2>/dev/null | grep -E "BM_Baseline" || true
fi
