#!/usr/bin/env bash
# The Python package as its users install it, with Debian's python3:
# `cmake --install` puts it where that python3's own scheme puts packages
# under the prefix (for the default prefix /usr/local, a folder it searches
# without PYTHONPATH); `pip install --no-build-isolation` from a copy of the
# tree into a venv with the system's packages, offline, builds it with CMake
# and `import stavefix` straightens a page; `pip wheel` makes a wheel with
# the module, its stub and py.typed. Usage: python_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: python_package.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
py=/usr/bin/python3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
"$build/make_page" "$tmp/page.bmp" --curl 12 2>/dev/null

# Straightens the generated page with the stavefix the python given imports,
# from a folder without the source, and prints where the package is.
straighten() {
  (cd "$tmp" && "$@" - "$tmp/page.bmp" <<'PY'
import sys
import stavefix
page, dpi = stavefix.read(sys.argv[1])
out, report = stavefix.straighten(page, dpi=dpi)
assert report["status"] == "ok" and report["staves"], report["status"]
print(stavefix.__file__)
PY
  )
}

# cmake --install: the folder for the prefix, and under /usr/local one that
# Debian's python3 searches.
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
dir=$(sed -n 's/^STAVEFIX_PYTHON_INSTALL_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")
for f in __init__.py _stavefix.pyi py.typed; do
  test -f "$tmp/prefix/$dir/stavefix/$f" || { echo "python_package: no $dir/stavefix/$f installed"; exit 1; }
done
ls "$tmp/prefix/$dir/stavefix/"_stavefix*.so >/dev/null
"$py" -c 'import sys; d = "/usr/local/" + sys.argv[1]; assert d in sys.path, d + " is not on " + str(sys.path)' "$dir"
where=$(PYTHONPATH="$tmp/prefix/$dir" straighten "$py")
case "$where" in "$tmp/prefix/$dir/stavefix/"*) ;; *) echo "python_package: imported $where"; exit 1 ;; esac

# pip from a copy of the tree (as a fresh clone holds it) into a venv.
mkdir "$tmp/tree"
tar -C "$src" --exclude=./.git --exclude='./build*' --exclude=./out --exclude=./web/node_modules \
  --exclude=./web/dist -cf - . | tar -C "$tmp/tree" -xf -
"$py" -m venv --system-site-packages "$tmp/venv"
"$tmp/venv/bin/python" -m pip install -q --no-build-isolation "$tmp/tree" >"$tmp/pip.log" 2>&1 ||
  { tail -n 30 "$tmp/pip.log"; exit 1; }
where=$(straighten "$tmp/venv/bin/python")
case "$where" in "$tmp/venv/"*) ;; *) echo "python_package: the venv imported $where"; exit 1 ;; esac
"$tmp/venv/bin/python" -m pip wheel -q --no-build-isolation --no-deps -w "$tmp/wheels" "$tmp/tree" \
  >"$tmp/wheel.log" 2>&1 || { tail -n 30 "$tmp/wheel.log"; exit 1; }
"$py" - "$tmp"/wheels/stavefix-*.whl <<'PY'
import sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
for want in ("stavefix/__init__.py", "stavefix/_stavefix.pyi", "stavefix/py.typed"):
    assert want in names, (want, names)
assert any(n.startswith("stavefix/_stavefix.") and n.endswith(".so") for n in names), names
PY
echo "python_package: installed by cmake and by pip, imported, straightened; the wheel holds the package"
