#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for SECONDS each, on a writable copy
# of its seed corpus, and prints one line per target. Exits non-zero when any
# target is missing, crashes, hangs, runs out of memory or leaks.
#
#   scripts/run-fuzzers.sh [-B BUILD_DIR] [-j JOBS] SECONDS [TARGET...]
#
# BUILD_DIR defaults to build/fuzz (cmake --preset fuzz). The targets are
# those the build lists in BUILD_DIR/fuzz_targets.txt; naming some runs only
# those. For a target in fuzz/<area>/:
#   seeds      fuzz/<area>/seeds/<target>/ if it exists, else the files of
#              fuzz/<area>/seeds/ (links to test files elsewhere are followed)
#   options    fuzz/<area>/<target>.options ("name = value" lines, each passed
#              as -name=value; a dict is relative to fuzz/<area>/)
# Each run works in BUILD_DIR/fuzz-runs/<target>/: corpus/ (the seeds plus
# what the run found), artifacts/ (the input that failed) and log.
set -euo pipefail

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
  exit 2
}

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
jobs=1
while getopts "B:j:h" opt; do
  case "$opt" in
    B) build="$(cd "$OPTARG" && pwd)" ;;
    j) jobs="$OPTARG" ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || usage
seconds="$1"
shift
case "$seconds" in '' | *[!0-9]*) echo "run-fuzzers: SECONDS must be a whole number" >&2; exit 2 ;; esac
case "$jobs" in '' | *[!0-9]* | 0) echo "run-fuzzers: JOBS must be a positive number" >&2; exit 2 ;; esac

manifest="$build/fuzz_targets.txt"
if [ ! -f "$manifest" ]; then
  echo "run-fuzzers: $manifest not found; configure and build the fuzz preset first" >&2
  echo "  (cmake --preset fuzz && cmake --build --preset fuzz)" >&2
  exit 2
fi

names=() exes=() dirs=()
while IFS=$'\t' read -r name exe dir; do
  [ -n "$name" ] || continue
  if [ $# -gt 0 ]; then
    wanted=0
    for t in "$@"; do [ "$t" = "$name" ] && wanted=1; done
    [ $wanted -eq 1 ] || continue
  fi
  names+=("$name") exes+=("$exe") dirs+=("$dir")
done <"$manifest"
for t in "$@"; do
  found=0
  for n in "${names[@]}"; do [ "$n" = "$t" ] && found=1; done
  [ $found -eq 1 ] || { echo "run-fuzzers: no fuzz target named $t in $manifest" >&2; exit 2; }
done
[ ${#names[@]} -gt 0 ] || { echo "run-fuzzers: $manifest lists no fuzz targets" >&2; exit 2; }

runs="$build/fuzz-runs"
mkdir -p "$runs"

# Why a run failed, from libFuzzer's and the sanitizers' reports.
failure_reason() {
  local log="$1" rc="$2"
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then echo "did not stop within its time"; return; fi
  local line
  line="$(grep -m1 -E 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)|runtime error:' "$log" || true)"
  case "$line" in
    *"libFuzzer: timeout"*) echo "an input ran longer than the per-input timeout (hang)" ;;
    *"out-of-memory"*) echo "out of memory ${line##*out-of-memory }" ;;
    *"LeakSanitizer"*) echo "memory leak" ;;
    *"deadly signal"*) echo "crash (deadly signal)" ;;
    *"runtime error:"*) echo "undefined behaviour: ${line#*runtime error: }" ;;
    *AddressSanitizer*) echo "${line#*ERROR: }" ;;
    "") echo "exit status $rc" ;;
    *) echo "${line#*ERROR: }" ;;
  esac
}

# Runs one target; writes its one-line result to $runs/<name>/result and
# prints it. Returns 0 when the target passed.
run_one() {
  local name="$1" exe="$2" dir="$3"
  local work="$runs/$name"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  local log="$work/log" result="$work/result"
  local fail=""

  # A folder of one target may keep its seeds in seeds/ itself; only the
  # files there are its seeds, not the folders of other targets.
  local seeds="$dir/seeds/$name" depth=()
  [ -d "$seeds" ] || { seeds="$dir/seeds"; depth=(-maxdepth 1); }
  local rel_seeds="${seeds#"$root"/}"
  if [ ! -x "$exe" ]; then
    fail="not built ($exe missing)"
  elif [ ! -d "$seeds" ] || [ -z "$(find -L "$seeds" "${depth[@]}" -type f | head -n1)" ]; then
    fail="no seed corpus (add $rel_seeds/)"
  fi

  local args=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/artifacts/")
  local options="$dir/$name.options"
  if [ -z "$fail" ] && [ -f "$options" ]; then
    local key value
    while IFS='=' read -r key value; do
      key="$(echo "$key" | tr -d '[:space:]')"
      value="$(echo "$value" | sed 's/^[[:space:]]*//; s/[[:space:]]*$//')"
      case "$key" in '' | '#'* | '['*) continue ;; esac
      if [ "$key" = dict ]; then
        value="$dir/$value"
        [ -f "$value" ] || fail="dictionary ${value#"$root"/} missing"
      fi
      args+=("-$key=$value")
    done <"$options"
  fi

  if [ -n "$fail" ]; then
    printf 'FAIL  %-28s %s\n' "$name" "$fail" | tee "$result"
    return 1
  fi

  find -L "$seeds" "${depth[@]}" -type f -exec cp --backup=numbered {} "$work/corpus/" \;
  local nseeds
  nseeds="$(find "$work/corpus" -type f | wc -l)"
  local rc=0
  # The outer limit only catches a fuzzer that ignores its own time limit.
  timeout --kill-after=10 $((seconds + 120)) "$exe" "${args[@]}" "$work/corpus" >"$log" 2>&1 || rc=$?

  local artifact
  artifact="$(find "$work/artifacts" -type f | head -n1)"
  if [ "$rc" -ne 0 ] || [ -n "$artifact" ]; then
    local reason
    reason="$(failure_reason "$log" "$rc")"
    printf 'FAIL  %-28s %s; input: %s; log: %s\n' "$name" "$reason" "${artifact:-none}" "$log" | tee "$result"
    return 1
  fi
  local execs cov corp
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)"
  cov="$(grep -oE 'cov: [0-9]+' "$log" | tail -n1 | cut -d' ' -f2)"
  corp="$(find "$work/corpus" -type f | wc -l)"
  printf 'PASS  %-28s %ss, %s runs, coverage %s, corpus %s (%s seeds)\n' \
    "$name" "$seconds" "${execs:-?}" "${cov:-?}" "$corp" "$nseeds" | tee "$result"
}

echo "Fuzzing ${#names[@]} target(s) for ${seconds}s each, $jobs at a time (work: ${runs#"$root"/})"
running=0
for i in "${!names[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "${names[$i]}" "${exes[$i]}" "${dirs[$i]}" &
  running=$((running + 1))
done
wait || true

failed=()
for name in "${names[@]}"; do
  if ! grep -q '^PASS' "$runs/$name/result" 2>/dev/null; then failed+=("$name"); fi
done
if [ ${#failed[@]} -eq 0 ]; then
  echo "All ${#names[@]} fuzz target(s) passed."
  exit 0
fi
for name in "${failed[@]}"; do
  log="$runs/$name/log"
  [ -f "$log" ] || continue
  echo
  echo "---- $name: end of $log"
  tail -n 40 "$log"
done
echo
echo "${#failed[@]} of ${#names[@]} fuzz target(s) failed: ${failed[*]}"
echo "Reproduce one: <executable> <input> (both named in its FAIL line)."
exit 1
