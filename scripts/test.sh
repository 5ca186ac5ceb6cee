#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
preset="${1:-dev}"
cmake --preset "$preset"
cmake --build --preset "$preset"
# Rendering and audio tests run without a screen or a sound card.
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"
ctest --preset "$preset"
