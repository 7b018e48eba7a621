#!/usr/bin/env bash
# A short tour of tarvo-cli on the bundled example. Usage: demo.sh PATH-TO-tarvo-cli
set -euo pipefail
CLI=${1:-tarvo-cli}
run() { echo "\$ tarvo-cli $*"; "$CLI" "$@"; echo; }
run ebcdic to-ebcdic --text "TARVO 0100"
run ebcdic to-ascii --hex E3C1D9E5D640F0F1F0F0
