#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60)
# from seeds of every accepted layout and format; crashes land in build-fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/../.."
SECONDS_EACH=${1:-60}
B=${FUZZ_BUILD:-build-fuzz}
CXX=clang++ cmake -S . -B "$B" -DSTAVEFIX_FUZZ=ON -DSTAVEFIX_TESTS=OFF -DSTAVEFIX_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$B" -j2 --target fuzz_reader fuzz_page fuzz_formats fuzz_options make_seeds make_format_seeds
mkdir -p "$B/corpus/reader" "$B/corpus/page" "$B/corpus/formats" "$B/corpus/options" "$B/artifacts"
"$B/make_seeds" "$B/corpus/reader"
"$B/make_seeds" "$B/corpus/page" 24 20
"$B/make_format_seeds" "$B/corpus/formats"
# The option matrix starts from pages with staves and every format.
"$B/make_seeds" "$B/corpus/options" 24 20
"$B/make_format_seeds" "$B/corpus/options"
# Inputs found by earlier runs that once failed stay in the seeds.
cp tests/fuzz/regressions/* "$B/corpus/reader/" 2>/dev/null || true
cp tests/fuzz/regressions/* "$B/corpus/page/" 2>/dev/null || true
cp tests/fuzz/regressions/* "$B/corpus/formats/" 2>/dev/null || true
cp tests/fuzz/regressions/* "$B/corpus/options/" 2>/dev/null || true
status=0
for t in reader page formats options; do
  echo "fuzz_$t: ${SECONDS_EACH}s"
  # The tool's own messages (one per input) would flood the log: stderr of the
  # target is closed; sanitizer reports go to a log file instead.
  if ! ASAN_OPTIONS=log_path="$B/artifacts/asan_$t" UBSAN_OPTIONS=log_path="$B/artifacts/ubsan_$t" \
      "$B/fuzz_$t" -max_total_time="$SECONDS_EACH" -close_fd_mask=2 -timeout=20 -rss_limit_mb=4096 \
      -artifact_prefix="$B/artifacts/${t}_" "$B/corpus/$t" </dev/null >"$B/artifacts/fuzz_$t.log" 2>&1; then
    echo "fuzz_$t FAILED:"; tail -n 30 "$B/artifacts/fuzz_$t.log"; cat "$B"/artifacts/*san_"$t"* 2>/dev/null | head -60
    status=1
  fi
  grep -E '^(#[0-9]+\s+DONE|Done)' "$B/artifacts/fuzz_$t.log" | tail -n 2 || true
done
exit $status
