#!/usr/bin/env bash
# Runs a test program of a suite that drives the OpenGL driver, under
# AddressSanitizer. Now and then LeakSanitizer's own tracer, which stops
# every thread to look for leaks at exit, dies of a segmentation fault
# inside the sanitizer runtime after the tests have passed; it has been
# seen only in processes that loaded Mesa's driver. That one failure, and
# no other, earns the program one more run; the first run's output is kept
# above the second's.
set -u
output=$(mktemp)
trap 'rm -f "$output"' EXIT
"$@" >"$output" 2>&1
status=$?
cat "$output"
if [ "$status" -ne 0 ] && grep -q "^Tracer caught signal" "$output" &&
   grep -q "LeakSanitizer has encountered a fatal error" "$output"; then
  echo "lsan-tracer-retry: LeakSanitizer's tracer crashed; running the program once more"
  "$@"
  exit $?
fi
exit "$status"
