#!/bin/sh
# tsan_test.sh <report folder> <test> [args...]
# Runs one C++ test of a ThreadSanitizer build. The runtime writes every report
# of the test and of each process it starts (hwbench on a simulated phone, forked
# runs) to a file of the folder; any such file fails the test, whatever the
# exit status, since a test may kill a phone process that has reported.
dir=$1
shift
rm -rf "$dir"
mkdir -p "$dir"
TSAN_OPTIONS="${TSAN_OPTIONS:-}:log_path=$dir/report" "$@"
status=$?
for report in "$dir"/report.*; do
  [ -e "$report" ] || continue
  echo "--- ThreadSanitizer: $report" >&2
  cat "$report" >&2
  status=1
done
exit $status
