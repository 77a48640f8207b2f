#!/bin/sh
# Runs the export fuzzer for a fixed time on a temporary copy of the seed
# corpus (the committed corpus is never written) and fails on any finding.
#   tests/fuzz/run_fuzz.sh FUZZER SECONDS [WORKERS]
# WORKERS processes share the copy; each runs SECONDS.  Findings (crash-,
# leak-, timeout-, oom- files) are kept in build/fuzz/findings; the grown
# corpus is removed unless FUZZ_KEEP_CORPUS names a folder to copy it into.
set -e
fuzzer=$1
seconds=${2:-300}
workers=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$fuzzer" ] || { echo "run_fuzz.sh: no fuzzer at $fuzzer" >&2; exit 2; }
findings=$(dirname "$fuzzer")/../../findings
mkdir -p "$findings"
findings=$(cd "$findings" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zw-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/corpus"
cp "$here"/corpus/* "$work/corpus/"
before=$(ls "$findings" | wc -l)

# The fuzz build holds every buffer and bitmap to 4 MiB, so one allocation of
# more than 8 MiB (-malloc_limit_mb) is a byte count that escaped its guard.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
echo "fuzzing for ${seconds}s with $workers worker(s) on a copy of $here/corpus"
pids=""
k=0
while [ "$k" -lt "$workers" ]; do
  "$fuzzer" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -malloc_limit_mb=8 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work/corpus" >"$work/log$k" 2>&1 &
  pids="$pids $!"
  k=$((k + 1))
done
status=0
for p in $pids; do wait "$p" || status=1; done

k=0
while [ "$k" -lt "$workers" ]; do
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|^Done|ERROR|runtime error|SUMMARY" "$work/log$k" |
    sed "s/^/worker $k: /" || true
  k=$((k + 1))
done
after=$(ls "$findings" | wc -l)
echo "corpus: $(ls "$work/corpus" | wc -l) inputs; findings in $findings: $before before, $after after"
if [ -n "$FUZZ_KEEP_CORPUS" ]; then
  mkdir -p "$FUZZ_KEEP_CORPUS"
  cp "$work"/corpus/* "$FUZZ_KEEP_CORPUS/"
fi
if [ "$status" -ne 0 ] || [ "$after" -ne "$before" ]; then
  for k in $(seq 0 $((workers - 1))); do tail -n 40 "$work/log$k"; done
  echo "run_fuzz.sh: the fuzzer found something (see above and $findings)" >&2
  exit 1
fi
echo "no findings"
