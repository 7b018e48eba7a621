#!/usr/bin/env bash
# Installs, builds and runs the main job on the bundled example.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target tarvo-cli tarvoxpnet tarvo-station-demo
exec ./examples/demo.sh ./build/default/src/cli/tarvo-cli
