#!/usr/bin/env bash
# Runs every test program of a built preset whole, in one process, then
# shuffled once per seed. ctest runs at most eight tests of one suite per
# process, which hides a fixture that leaves a process-wide install changed
# (file access, mounts, log sinks, time source...) for the tests after it.
#   bash scripts/test-whole.sh [preset] [seed...]    (default: dev 1 2 3)
# Not for the sanitizer presets: their suites run through ctest's emulator.
set -uo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
shift || true
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=(1 2 3)
bin="build/$preset/bin"
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"
# Tests ctest runs alone, and why: the demo plays in real time and needs its
# frames (a SERIAL test of the viewer suite). The audio suite's wave and
# missing-device tests skip without the environment of their own entries.
alone="DemoEndToEnd.PlaysItsWorldItsInterfaceAndItsMusic"
failed=()
cd "$bin" || exit 1
for program in zz_tests_*; do
  [ -x "$program" ] || continue
  for seed in whole "${seeds[@]}"; do
    args=("--gtest_filter=-$alone" --gtest_brief=1)
    [ "$seed" = whole ] || args+=(--gtest_shuffle "--gtest_random_seed=$seed")
    if "./$program" "${args[@]}" > "/tmp/test-whole.$program.$seed.log" 2>&1; then
      echo "ok      $program $seed"
    else
      echo "FAILED  $program $seed (see /tmp/test-whole.$program.$seed.log)"
      failed+=("$program $seed")
    fi
  done
done
[ ${#failed[@]} -eq 0 ] || { printf 'failed: %s\n' "${failed[@]}"; exit 1; }
