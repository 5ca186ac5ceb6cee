#!/usr/bin/env bash
# Installs what is missing, builds the engine and plays the bundled demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev
cd build/dev/bin
# A command line with arguments mounts no core archive: name the core folder
# the build staged beside bin/. The OpenGL renderer and the OpenAL mixer are
# not in this build yet, so the demo runs on the null ones.
exec ./zedeziv-viewer demo.ngp -f ../../../content/demo -P -CC ../core -r none -m none "$@"
