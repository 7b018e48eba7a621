# Shared by run-example.sh, screenshots.sh and bench-load.sh (source it): a work folder
# that goes with the script, tarvoxpnet on loopback and an answering
# tarvo-cli station. Set NAME (for messages) before sourcing.

WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# start_xpnet XPNET [MAX-STATIONS [TAG]]: starts the host simulator (for two
# stations unless told) and sets PORT to the port it listens on and
# XPNET_PID to its pid; its output goes to $WORK/xpnet$TAG.out.
start_xpnet() {
  local out="$WORK/xpnet${3:-}.out"
  "$1" --headless --port 0 --max-stations "${2:-2}" >"$out" 2>&1 &
  XPNET_PID=$!
  PIDS+=($XPNET_PID)
  PORT=
  for _ in $(seq 200); do
    PORT=$(sed -n 's/^TarvoXPNET listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$out" | head -n1)
    [ -n "$PORT" ] && break
    sleep 0.05
  done
  [ -n "$PORT" ] || { echo "$NAME: tarvoxpnet did not start" >&2; cat "$out" >&2; exit 1; }
}

# start_answer CLI DOC COUNT: tarvo-cli answers COUNT messages as the first
# station of the simulator; returns once the simulator has it connected.
# ANSWER is its pid, its log goes to $WORK/answer.out.
start_answer() {
  "$1" answer --doc "$2" --server "127.0.0.1:$PORT" --count "$3" --for 60 >"$WORK/answer.out" 2>&1 &
  ANSWER=$!
  PIDS+=($ANSWER)
  for _ in $(seq 200); do
    grep -q 'Connected: 1/' "$WORK/xpnet.out" && break
    sleep 0.05
  done
}
