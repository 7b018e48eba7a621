#!/usr/bin/env bash
# A short tour of tarvo-cli on the bundled example. Usage: demo.sh PATH-TO-tarvo-cli
set -euo pipefail
CLI=${1:-tarvo-cli}
run() { echo "\$ tarvo-cli $*"; "$CLI" "$@"; echo; }
run ebcdic to-ebcdic --text "TARVO 0100"
run ebcdic to-ascii --hex E3C1D9E5D640F0F1F0F0
# DES / triple DES on hexadecimal text, and host timestamps
run des encrypt --key 0123456789ABCDEF --data 4E6F772069732074
run des encrypt --key 0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123 --data 5468652071756663
run des decrypt --key 0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123 --data A826FD8CE53B855F
run timestamp --value 8640000
run timestamp --now
