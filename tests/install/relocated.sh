#!/usr/bin/env bash
# An installed tree works wherever it is copied: install into one folder,
# move it to another, and straighten a PDF with the moved tool (its PDF
# module is found relative to the executable). Usage: relocated.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: relocated.sh BUILD_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/moved"
tool="$work/moved/bin/stavefix"
test -x "$tool" || { echo "relocated: no tool in the installed tree"; exit 1; }
test -f "$work/moved/share/man/man1/stavefix.1" || { echo "relocated: no manual page"; exit 1; }
"$build/make_page" "$work/page.bmp" --curl 10 2>/dev/null
"$tool" "$work/page.bmp" "$work/page.pdf" 2>/dev/null || { echo "relocated: cannot write a PDF"; exit 1; }
if ! "$tool" "$work/page.pdf" "$work/straight.pdf" 2>"$work/err"; then
  echo "relocated: cannot straighten a PDF:"; cat "$work/err"; exit 1
fi
test -s "$work/straight.pdf" || { echo "relocated: no output"; exit 1; }
echo "relocated: 1 passed, 0 failed"
