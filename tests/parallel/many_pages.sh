#!/usr/bin/env bash
# The README's "Many pages" recipe on a few generated pages: GNU parallel runs
# one stavefix a page on every core, and its exit status counts the pages
# that failed. Usage: many_pages.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: many_pages.sh BUILD_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir scans
for k in 1 2 3 4; do
  "$build/make_page" scans/page$k.bmp --seed $k --curl $((10 + 4 * k)) --skew 0.5 --noise 3 2>/dev/null
done
export PATH="$build:$PATH"

# The recipe, as in the README: one job a core, each on one thread.
mkdir -p straight
parallel --will-cite --jobs 100% --joblog straight/jobs.log stavefix --threads 1 {} straight/{/.}.png ::: scans/*.bmp
for k in 1 2 3 4; do
  test -s straight/page$k.png || { echo "many_pages: straight/page$k.png missing"; exit 1; }
done

# Each page depends on itself only: a series in one process gives the same
# bytes as one process a page.
mkdir series
stavefix scans/page1 series/out.png 2>/dev/null
for k in 1 2 3 4; do
  cmp -s "series/out00$k.png" "straight/page$k.png" || { echo "many_pages: page $k of the series differs from page $k alone"; exit 1; }
done

# A name with a space is one page like any other.
cp scans/page1.bmp "scans/page two.bmp"
parallel --will-cite --jobs 100% stavefix --threads 1 {} straight/{/.}.png ::: "scans/page two.bmp" 2>/dev/null
cmp -s "straight/page two.png" straight/page1.png || { echo "many_pages: 'page two.bmp' not straightened like page1.bmp"; exit 1; }
rm "scans/page two.bmp"

# A page that fails counts in parallel's exit status; the others are written.
printf 'not a page' > scans/page5.bmp
rm -rf straight && mkdir straight
status=0
parallel --will-cite --jobs 100% --joblog straight/jobs.log stavefix --threads 1 {} straight/{/.}.png ::: scans/*.bmp \
  2>/dev/null || status=$?
test "$status" -eq 1 || { echo "many_pages: parallel exited $status, expected 1 (one failed page)"; exit 1; }
test -s straight/page4.png || { echo "many_pages: good pages not written beside a failed one"; exit 1; }
test ! -e straight/page5.png || { echo "many_pages: a failed page was written"; exit 1; }
echo "many_pages: 1 passed, 0 failed"
