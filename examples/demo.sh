#!/usr/bin/env bash
# A short tour of tarvo-cli on the bundled example. Usage: demo.sh PATH-TO-tarvo-cli
set -euo pipefail
CLI=${1:-tarvo-cli}
run() { printf "\$ tarvo-cli"; printf " %q" "$@"; echo; "$CLI" "$@"; echo; }
run ebcdic to-ebcdic --text "TARVO 0100"
run ebcdic to-ascii --hex E3C1D9E5D640F0F1F0F0
# DES / triple DES on hexadecimal text, and host timestamps
run des encrypt --key 0123456789ABCDEF --data 4E6F772069732074
run des encrypt --key 0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123 --data 5468652071756663
run des decrypt --key 0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123 --data A826FD8CE53B855F
run timestamp --value 8640000
run timestamp --now
# Field values in their byte representations, and the definition checks
run field encode --type CONSTANT --rep ASCII --length 5 --value AB
run field encode --type CONSTANT --rep EBCDIC --length 3 --numeric --value 12
run field encode --type CONSTANT --rep PACKEDDECIMAL --length 4 --value 12345
run field encode --type CONSTANT --rep NUMERIC --length 2 --value -300
run field encode --type CONSTANT --rep BINARY --length 4 --value AB
run field encode --type DATE --rep ASCII --length 8 --date-format MMDDYYYY --value ""
run field decode --type CONSTANT --rep NUMERIC --length 2 --hex FFFE
run field decode --type CONSTANT --rep NUMERIC --length 2 --unsigned --hex FFFE
run field validate --type COUNTER --rep ASCII --length 3 --min 1 --max 9 --value 7
run field validate --type PRIBITMAP --rep BINARY --length 8 --value F23A0000000000 || true
# Simulation documents: load the BASE24-style ISO 8583 example and count its definitions
run doc check "$(dirname "$0")/iso8583_base24.tarvo"
# Messages: build the network management request, then decode and recognise its bytes
DOC="$(dirname "$0")/iso8583_base24.tarvo"
run build --doc "$DOC" --message AUTH-REQUEST-0100 --set PAN=4111111111111111
MSG=$("$CLI" build --doc "$DOC" --message NETWORK-MGMT-0800)
run decode --doc "$DOC" --hex "$MSG"
# Edit captured bytes: change one field and let the message settle again
run recompute --doc "$DOC" --hex "$MSG" --set STAN=000042
run decode --doc "$DOC" --json --hex "$("$CLI" build --doc "$DOC" --message NET-ECHO-0800)"
# Automatic replies: the 0100 request with its BASE24 tokens, described, and the 0110 it gets back
REQ=$("$CLI" build --doc "$DOC" --message AUTH-REQUEST-0100)
run decode --doc "$DOC" --describe --hex "$REQ"
run reply --doc "$DOC" --hex "$REQ"
# PIN blocks and DUKPT (the X9.24 test key, serial number and PIN block)
run pinblock generate --pan 4012345678909 --pin 1234 --format 1 --pad F
run pinblock decode --pan 4012345678909 --pinblock 041274EDCBA9876F --format 1 --pad F
run dukpt encrypt --initial-key 6AC292FAA1315B4D858AB3A3D7D5933A --ksn FFFF9876543210E0 --pinblock 041274EDCBA9876F --count 3
run dukpt decrypt --initial-key 6AC292FAA1315B4D858AB3A3D7D5933A --ksn FFFF9876543210E00003 --pinblock 18DC07B94797B466
run track2 pan --track2 ";4012345678909=25121011234?"
run convert hex-to-decimal --value FF00
run convert decimal-to-hex --value 255000
run convert hex-to-atm --value 1A2F

# A VBScript file run by the console script runner
run vbs "$(dirname "$0")/hello.vbs" Tester

# The host simulator passing framed messages between two stations
# (built by run.sh next to tarvo-cli).
BUILD_DIR=$(cd "$(dirname "$CLI")/../.." && pwd)
if [ -x "$BUILD_DIR/src/host_simulator/tarvoxpnet" ] && [ -x "$BUILD_DIR/src/comms/tarvo-station-demo" ]; then
  "$(dirname "$0")/host_simulator_demo.sh" "$BUILD_DIR/src/host_simulator/tarvoxpnet" "$BUILD_DIR/src/comms/tarvo-station-demo"
fi
