#!/usr/bin/env bash
# Installs what is missing, builds the engine and plays the bundled demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev
viewer=build/dev/bin/zedeziv-viewer
if [ ! -x "$viewer" ]; then
  echo "run-demo: the engine is built, but the viewer (zedeziv-viewer) is not there yet."
  exit 0
fi
cd build/dev/bin
exec ./zedeziv-viewer ../../../content/demo/demo.ngp "$@"
