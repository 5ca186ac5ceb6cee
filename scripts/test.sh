#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
preset="${1:-dev}"
# With ccache the compiles are kept outside the checkout (its own cache
# folder, CCACHE_DIR when set), so building again, or the next clone in the
# same place, takes only what changed.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake --preset "$preset" "${launcher[@]}"
cmake --build --preset "$preset"
# Rendering and audio tests run without a screen or a sound card.
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"
ctest --preset "$preset"
