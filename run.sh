#!/usr/bin/env bash
# Installs, builds and runs the main job on the bundled example: the
# workbench on examples/iso8583_base24.tarvo when there is a display, the
# same exchange headless (tarvoxpnet, tarvo-cli answer and send) when not.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target tarvo pormel fanmere tarvo-cli tarvoxpnet multitarvo
# The logon server and the broadcast hub are started by D-Bus activation on
# their first use.
./scripts/install-user-services.sh build/default/src/logon_server/pormel build/default/src/broadcast_hub/fanmere
exec ./scripts/run-example.sh build/default
