#!/usr/bin/env bash
# The Debian packages the build, the tests and CI need, kept in this one
# place: build is what the tool and `make demo` need, test everything else
# `make test` runs on. Installs the missing ones of the groups named (build, test, ci):
# with apt-get when run as root, else prints the one command to run and
# fails. `debian_packages.sh --list GROUP...` prints the packages.
set -euo pipefail

build=(cmake g++ make pkg-config libpng-dev libtiff-dev libjpeg62-turbo-dev libexif-dev
       libpoppler-cpp-dev libqpdf-dev zlib1g-dev libjbig2dec0-dev libopenjp2-7-dev)
# emscripten builds the browser page, chromium runs its tests (node and npm
# come with the machine).
# The Python package: pybind11 and python3-dev build it; setuptools, wheel,
# pip and venv install it as `pip install --no-build-isolation .` does; PIL
# is the tests' independent reader of RGBA files; Dask distributed runs the
# cluster's test.
test=(libgtest-dev libbenchmark-dev parallel pybind11-dev python3-numpy python3-pytest python3-dev
      python3-setuptools python3-wheel python3-pip python3-venv python3-pil
      python3-distributed emscripten chromium)
ci=(clang libclang-rt-14-dev)

list=0
if [ "${1:-}" = "--list" ]; then list=1; shift; fi
[ $# -gt 0 ] || set -- build
wanted=()
for group in "$@"; do
  case "$group" in
    build) wanted+=("${build[@]}") ;;
    test) wanted+=("${build[@]}" "${test[@]}") ;;
    ci) wanted+=("${build[@]}" "${test[@]}" "${ci[@]}") ;;
    *) echo "debian_packages.sh: unknown group '$group' (build, test, ci)" >&2; exit 2 ;;
  esac
done
if [ $list -eq 1 ]; then printf '%s\n' "${wanted[@]}" | awk '!seen[$0]++'; exit 0; fi

missing=()
for p in $(printf '%s\n' "${wanted[@]}" | awk '!seen[$0]++'); do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages; install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing Debian packages: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" </dev/null
