#!/usr/bin/env bash
# The library as another program sees it: installs the build tree into a
# temporary prefix, builds examples/ against it with find_package(stavefix)
# and the same program with pkg-config, and runs both.
# Usage: library.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
test -f "$tmp/prefix/include/stavefix/stavefix.hpp"
cmake -S "$src/examples" -B "$tmp/example" -DCMAKE_PREFIX_PATH="$tmp/prefix" >/dev/null
cmake --build "$tmp/example" >/dev/null
pcdir=$(dirname "$(find "$tmp/prefix" -name stavefix.pc | head -n 1)")
libdir=$(dirname "$pcdir")
LD_LIBRARY_PATH="$libdir" "$tmp/example/straighten_example" "$tmp/out.pgm"
head -c 2 "$tmp/out.pgm" | grep -q P5
# The same source through pkg-config, which leaves the language standard to
# the program: the header is C++17 as well.
flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs stavefix)
case " $flags " in *" -std="*) echo "library.sh: stavefix.pc forces a standard: $flags"; exit 1 ;; esac
echo '#include <stavefix/stavefix.hpp>
int main() { return stavefix::page_count("/nonexistent").error_number == 0; }' > "$tmp/cxx17.cpp"
# shellcheck disable=SC2086
c++ -std=c++17 -Wall -Wextra -Werror "$tmp/cxx17.cpp" -o "$tmp/cxx17" $flags
LD_LIBRARY_PATH="$libdir" "$tmp/cxx17"
# shellcheck disable=SC2086
c++ "$src/examples/straighten_example.cpp" -o "$tmp/by_pkg_config" $flags
LD_LIBRARY_PATH="$libdir" "$tmp/by_pkg_config" >/dev/null
echo "library.sh: the installed library builds and runs the example"
