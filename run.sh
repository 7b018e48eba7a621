#!/usr/bin/env bash
# Installs, builds and runs the main job on the bundled example: the
# workbench on examples/iso8583_base24.tarvo when there is a display, the
# same exchange headless (tarvoxpnet, tarvo-cli answer and send) when not.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target tarvo pormel tarvo-cli tarvoxpnet
# The logon server is started by D-Bus activation on the first logon.
./scripts/install-user-services.sh build/default/src/logon_server/pormel
exec ./scripts/run-example.sh build/default
